#pragma once

#include "core/notifier.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace zarvelo::core {
class SettingsNotifier;
}

namespace zarvelo::ui {

class Navigator;

namespace transfer {

// The two upload switches behind the send tab's floating button, on the same settings as
// the settings page: a flip is stored at once, and a change made elsewhere shows here.
class QuickOptionsModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool overwriteExisting READ overwriteExisting NOTIFY changed)
    Q_PROPERTY(bool uploadInfo READ uploadInfo NOTIFY changed)

public:
    QuickOptionsModel(core::SettingsNotifier &settings, Navigator *navigator,
                      QObject *parent = nullptr);

    bool overwriteExisting() const;
    bool uploadInfo() const;

    Q_INVOKABLE void setOverwriteExisting(bool enabled);
    Q_INVOKABLE void setUploadInfo(bool enabled);

Q_SIGNALS:
    void changed();

private:
    // Runs one store write; a failure becomes an error bar.
    void store(QCoro::Task<> write);

    core::SettingsNotifier &m_settings;
    QPointer<Navigator> m_navigator;
    bool m_overwriteExisting = false;
    bool m_uploadInfo = false;
    core::Subscription m_subscription;
};

// Opens the quick options sheet and completes when it closes.
QCoro::Task<void> openQuickOptionsSheet(Navigator *navigator, core::SettingsNotifier &settings);

} // namespace transfer
} // namespace zarvelo::ui
