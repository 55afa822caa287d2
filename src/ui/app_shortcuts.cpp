/*
 * Watches one window's key presses through an event filter and runs the action that belongs to
 * them. A handled key stops here; other events travel on to the window.
 */
#include "ui/app_shortcuts.h"

#include <QKeyEvent>

namespace zarvelo::ui {

AppShortcuts::AppShortcuts(QWindow *window, Actions actions, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_actions(std::move(actions))
{
    if (m_window)
        m_window->installEventFilter(this);
}

AppShortcuts::~AppShortcuts()
{
    // The QPointer is null if the window was destroyed first.
    if (m_window)
        m_window->removeEventFilter(this);
}

bool AppShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is dropped so that it cannot spoil the exact comparisons below.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
#if defined(Q_OS_LINUX)
    // Holding the keys down triggers this only once.
    if (key->key() == Qt::Key_Q && modifiers == Qt::ControlModifier && !key->isAutoRepeat()) {
        if (m_actions.exitApp)
            m_actions.exitApp();
        return true;
    }
#endif
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (m_actions.closeTopRoute)
            m_actions.closeTopRoute();
        return true;
    }
    return false;
}

} // namespace zarvelo::ui
