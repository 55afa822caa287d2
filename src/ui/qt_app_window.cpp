/*
 * Wraps one Qt Quick window behind the application's window interfaces and condenses its raw Qt
 * signals into a few of its own. Geometry changes restart a single-shot timer whose timeout emits
 * moved or resized, and close events pass through an event filter that can hold them back. The
 * calls reach the window through m_window, which destroy() clears. From then on m_dying holds the
 * window until the event loop deletes it.
 */
#include "ui/qt_app_window.h"

#include "ui/common/navigator.h"
#include "ui/icons/app_icon.h"
#include "ui/view_module.h"

#include <QCloseEvent>
#include <QIcon>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

#include <cmath>

namespace zarvelo::ui {
namespace {

// Long enough to see a drag as one move, short enough that a quit right after it keeps it.
constexpr int kSettleMs = 200;

// Rounds to the nearest pixel where a plain cast would cut off: 799.6 becomes 800, not 799.
QSize roundedSize(QSizeF size)
{
    return {int(std::lround(size.width())), int(std::lround(size.height()))};
}

} // namespace

QtAppWindow::QtAppWindow(QQuickWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    m_moveTimer.setSingleShot(true);
    m_moveTimer.setInterval(kSettleMs);
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kSettleMs);
    connect(&m_moveTimer, &QTimer::timeout, this, &QtAppWindow::moved);
    connect(&m_resizeTimer, &QTimer::timeout, this, &QtAppWindow::resized);

    // Starting a running timer restarts it, so only the last change of a burst counts: moves at 0,
    // 50 and 120 ms give one moved() at about 320 ms.
    const auto startMove = [this] { m_moveTimer.start(); };
    const auto startResize = [this] { m_resizeTimer.start(); };
    connect(window, &QWindow::xChanged, this, startMove);
    connect(window, &QWindow::yChanged, this, startMove);
    connect(window, &QWindow::widthChanged, this, startResize);
    connect(window, &QWindow::heightChanged, this, startResize);
    // frameSwapped comes with each frame and may be emitted on the render thread. With this object
    // as context Qt queues the call to its thread, so the flag needs no lock.
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        if (m_firstFrameSeen)
            return;
        m_firstFrameSeen = true;
        Q_EMIT firstFrameShown();
    });
    window->installEventFilter(this);
}

QtAppWindow::~QtAppWindow()
{
    // A window still waiting for its deferred deletion is deleted here as well; one already gone
    // reads as null. The filter and the connections go first so that the deletion can't call back
    // into this object.
    for (QQuickWindow *window : {m_window.data(), m_dying.data()}) {
        if (!window)
            continue;
        window->removeEventFilter(this);
        window->disconnect(this);
        delete window;
    }
}

QQuickWindow *QtAppWindow::createMainWindow(const QString &title)
{
    auto *view = new QQuickView;
    view->setTitle(title);
    view->setIcon(QIcon(icons::appIconResource(view->devicePixelRatio())));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // The initial properties and the engine setup must come before setSource, which creates the
    // root object with them.
    view->setInitialProperties({{QStringLiteral("title"), title}});
    prepareViewEngine(*view->engine());
    view->setSource(Navigator::viewUrl(QStringLiteral("root/Root.qml")));
    return view;
}

void QtAppWindow::setMinimumSize(QSizeF size)
{
    if (m_window)
        m_window->setMinimumSize(roundedSize(size));
}

void QtAppWindow::setSize(QSizeF size)
{
    if (m_window)
        m_window->resize(roundedSize(size));
}

QSizeF QtAppWindow::size() const
{
    // Without a window the result is an invalid size of -1 by -1, not an empty one.
    return m_window ? QSizeF(m_window->size()) : QSizeF();
}

void QtAppWindow::setPosition(QPointF position)
{
    if (m_window)
        m_window->setPosition(position.toPoint());
}

QPointF QtAppWindow::position() const
{
    return m_window ? QPointF(m_window->position()) : QPointF();
}

bool QtAppWindow::isVisible() const
{
    return m_window && m_window->isVisible();
}

bool QtAppWindow::isMinimized() const
{
    return m_window && m_window->windowStates().testFlag(Qt::WindowMinimized);
}

bool QtAppWindow::hasFocus() const
{
    return m_window && m_window->isActive();
}

void QtAppWindow::restore()
{
    // Clears just the minimized bit, so a window that is also maximized comes back maximized.
    if (m_window)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
}

void QtAppWindow::showActivated()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void QtAppWindow::focus()
{
    if (m_window)
        m_window->requestActivate();
}

void QtAppWindow::hide()
{
    if (m_window)
        m_window->hide();
}

void QtAppWindow::setPreventClose(bool prevent)
{
    m_preventClose = prevent;
}

void QtAppWindow::destroy()
{
    // A move or resize still settling is reported now, while it can still be saved.
    if (m_moveTimer.isActive()) {
        // Stopped first, or the timeout could report the same move again. m_window is still set
        // here, so a slot can read position().
        m_moveTimer.stop();
        Q_EMIT moved();
    }
    if (m_resizeTimer.isActive()) {
        m_resizeTimer.stop();
        Q_EMIT resized();
    }
    if (!m_window)
        return;
    // The request to destroy may come from inside the window's own close event.
    m_dying = m_window;
    // Cleared before hide(), so whatever runs during the hiding already finds no window.
    m_window = nullptr;
    m_dying->removeEventFilter(this);
    m_dying->disconnect(this);
    m_dying->hide();
    m_dying->deleteLater();
}

void QtAppWindow::centerWindow()
{
    if (!m_window)
        return;
    const QScreen *screen = m_window->screen();
    if (!screen)
        return;
    // The available area leaves out panels, and its offset keeps the window on its own screen.
    // With an area of 1920 x 1040 at (0, 0) and a frame of 800 x 600, the center (959, 519) puts
    // the frame's corner at (559, 219).
    const QRect area = screen->availableGeometry();
    const QSize frame = m_window->frameGeometry().size();
    m_window->setFramePosition(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

bool QtAppWindow::isAppWindowOnTop()
{
    return m_window && m_window->isVisible() && m_window->isActive();
}

bool QtAppWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && m_preventClose && m_window &&
        watched == static_cast<QObject *>(m_window.data())) {
        // Ignoring the event tells Qt the close was refused, and returning true keeps it from the
        // window, which stays open until a listener acts on closeRequested().
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zarvelo::ui
