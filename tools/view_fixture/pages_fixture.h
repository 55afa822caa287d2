#pragma once

#include "core/state_container.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace zarvelo::ui {
class Navigator;
class WelcomeViewModel;
class DiagnosticsViewModel;
} // namespace zarvelo::ui

namespace zarvelo::tools {

// The welcome, About and diagnostics pages over the fixture's container, with scripted
// outside calls: a finish that can be told to fail, a clipboard and a reset that record
// what they were given, a fixed machine.
class PagesFixture final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *welcome READ welcome NOTIFY welcomeChanged)
    // The first-start switch: true while the welcome pages cover the home page.
    Q_PROPERTY(bool showWelcome READ showWelcome NOTIFY showWelcomeChanged)
    Q_PROPERTY(QString overlayKey READ overlayKey NOTIFY showWelcomeChanged)
    Q_PROPERTY(int finishAttempts READ finishAttempts NOTIFY welcomeChanged)
    Q_PROPERTY(QString chosenLocale READ chosenLocale NOTIFY welcomeChanged)
    Q_PROPERTY(QString clipboard READ clipboard NOTIFY clipboardChanged)
    // The reset's steps in the order they ran.
    Q_PROPERTY(QStringList resetSteps READ resetSteps NOTIFY resetChanged)

public:
    PagesFixture(core::StateContainer &container, ui::Navigator *navigator,
                 QObject *parent = nullptr);
    ~PagesFixture() override;

    QObject *welcome() const;
    bool showWelcome() const { return m_showWelcome; }
    QString overlayKey() const;
    int finishAttempts() const { return m_finishAttempts; }
    QString chosenLocale() const { return m_chosenLocale; }
    QString clipboard() const { return m_clipboard; }
    QStringList resetSteps() const { return m_resetSteps; }

    // The welcome pages as at first start; the first `failures` finishes fail to store.
    Q_INVOKABLE void startFirstRun(int failures = 0);
    // The welcome pages as a page of their own (as from the settings page).
    Q_INVOKABLE void openWelcome();
    // The diagnostics page with a fixed machine, opened through the navigator.
    Q_INVOKABLE void openDiagnostics(int tab = 0);
    Q_INVOKABLE void addLogLine(const QString &line);

Q_SIGNALS:
    void welcomeChanged();
    void showWelcomeChanged();
    void clipboardChanged();
    void resetChanged();

private:
    core::StateContainer &m_container;
    QPointer<ui::Navigator> m_navigator;
    std::unique_ptr<ui::WelcomeViewModel> m_welcome;
    bool m_showWelcome = false;
    int m_finishAttempts = 0;
    int m_failuresLeft = 0;
    QString m_chosenLocale;
    QString m_clipboard;
    QStringList m_resetSteps;
};

} // namespace zarvelo::tools
