#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace zarvelo::ui {

// The window's keyboard shortcuts: Control+Q quits on Linux; Escape closes the topmost
// page or dialog when it allows that. Activating the focused control with Select is the
// views' own behaviour.
//
// The keys are read from the window's own key events: Qt's QShortcut matches only widget
// windows once a QApplication runs (it does, for the tray menu), never a Qt Quick window.
class AppShortcuts final : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> exitApp;
        std::function<void()> closeTopRoute;
    };

    AppShortcuts(QWindow *window, Actions actions, QObject *parent = nullptr);
    ~AppShortcuts() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    Actions m_actions;
};

} // namespace zarvelo::ui
