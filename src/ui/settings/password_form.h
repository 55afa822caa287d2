#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace zarvelo::core {
class SettingsNotifier;
}

namespace zarvelo::ui {

class Navigator;

// One opening of the inbox password dialog: whether a password is stored, and "OK".
class PasswordForm final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool passwordSet READ passwordSet CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    PasswordForm(std::shared_ptr<core::SettingsNotifier> settings, Navigator *navigator,
                 QObject *parent = nullptr);

    bool passwordSet() const { return m_passwordSet; }
    bool busy() const { return m_busy; }

    Q_INVOKABLE bool canSubmit(bool lockEnabled, const QString &text,
                               bool keepStoredPassword) const;
    // Keeps, stores or removes the password; `done` closes the dialog. A failed write
    // shows an error bar and leaves the dialog open.
    Q_INVOKABLE void submit(bool lockEnabled, const QString &text, bool keepStoredPassword);
    QCoro::Task<bool> submitPassword(bool lockEnabled, QString text, bool keepStoredPassword);

Q_SIGNALS:
    void busyChanged();
    void done();

private:
    std::shared_ptr<core::SettingsNotifier> m_settings;
    QPointer<Navigator> m_navigator;
    bool m_passwordSet = false;
    bool m_busy = false;
};

// Opens the password dialog over the window and waits until it closes. The settings page
// and the inbox's lock button both open it this way.
QCoro::Task<void> openPasswordDialog(Navigator &navigator,
                                     std::shared_ptr<core::SettingsNotifier> settings);

} // namespace zarvelo::ui
