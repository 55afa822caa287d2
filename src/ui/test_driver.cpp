/*
 * Lets a test operate a live Qt Quick window through a local socket. startIfRequested builds the
 * driver and opens the socket; each complete line that arrives goes to handle, whose JSON answer
 * is written back on the same socket. handle first tries the commands that need no item, then
 * looks up the named item and tries the rest. Input events are delivered with sendEvent, which
 * returns after delivery, so the reply follows it. Beside this, signal handlers record the first
 * frame time and the toasts, which later commands read back.
 */
#include "ui/test_driver.h"

#include "discovery/registry/favorite_devices_notifier.h"
#include "protocol/protocol_providers.h"
#include "protocol/send/send_controller.h"
#include "core/platform/file_dialogs.h"
#include "protocol/send/selected_files.h"
#include "ui/common/navigator.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocalSocket>
#include <QMimeData>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QUrl>

#include <algorithm>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

namespace zarvelo::ui {

namespace {

// Walks the visual tree depth first and adds a parent before its children, hidden items included.
// findItem relies on this order: a later entry is a later sibling or a deeper item.
void collectItems(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    if (!root)
        return;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        collectItems(child, name, found);
}

// Looks at the centre alone, so an item partly outside still counts. In a window 400 wide, a
// closed drawer at x -300 with width 300 has its centre at -150 and does not count. Visibility is
// left to the caller.
bool centreInWindow(const QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return item->window() && QRectF(QPointF(0, 0), item->window()->size()).contains(centre);
}

// The item of that name that a user would see: of several, the last one shown on screen (a
// page or dialog on top comes after the views under it; a closed drawer lies beside the
// window), else the last one shown, else the first one.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    collectItems(root, name, found);
    QQuickItem *shown = nullptr;
    // Going backwards makes the first hit the last match in tree order, so both the early return
    // and the fallback in `shown` prefer the later item.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        // isVisible() is also false when a parent is hidden, so items on hidden pages drop out
        // here.
        if (!(*it)->isVisible())
            continue;
        if (centreInWindow(*it))
            return *it;
        if (!shown)
            shown = *it;
    }
    // value(0) yields a null pointer for an empty list, where indexing would be invalid; callers
    // take null as "not found".
    return shown ? shown : found.value(0);
}

// Milliseconds since this process began, from the kernel's record of its start.
qint64 millisSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or brackets, so the split
    // starts after the last ')' and the space behind it. Index 0 is then the third field of the
    // record, and index 19 the twenty-second, the start time.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startTicks = fields[19].toDouble();
    // The start time is counted in clock ticks since boot, so "now" must come from the boot clock
    // too; wall time would not match it.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowSeconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    // With 100 ticks a second, a start at 12000 ticks is 120 s after boot; if the clock now says
    // 120.85 s, the result is 850.
    return qint64((nowSeconds - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0);
}

// Scrolls every list that holds the item until its centre lies inside that list and
// inside the window, as a user scrolls before a click.
void revealInWindow(QQuickItem *item)
{
    // Goes from the innermost holder outwards. The centre is mapped afresh for each holder, so an
    // outer list sees the position left by the inner scroll.
    for (QQuickItem *holder = item->parentItem(); holder; holder = holder->parentItem()) {
        // Reading a property that does not exist gives an invalid QVariant, so any item with
        // contentY and contentHeight is treated as a list, whatever its type.
        const QVariant contentY = holder->property("contentY");
        const QVariant contentHeight = holder->property("contentHeight");
        if (!contentY.isValid() || !contentHeight.isValid() || holder->height() <= 0)
            continue;
        const QPointF centre = item->mapToItem(holder, QPointF(item->width() / 2, item->height() / 2));
        if (centre.y() >= 0 && centre.y() <= holder->height())
            continue;
        // A list's content need not start at 0, so both limits are counted from originY; a holder
        // without that property yields 0.
        const qreal originY = holder->property("originY").toReal();
        const qreal lowest = originY;
        // The max keeps the upper limit from falling below the lower one when the content is
        // shorter than the list; std::clamp requires that order.
        const qreal highest = std::max(originY, originY + contentHeight.toReal() - holder->height());
        // Puts the item's centre in the middle of the list where the limits allow. With height
        // 400, content 1000 and contentY 0, a centre at 700 gives 500; one at 950 gives 750, which
        // is clamped to 600.
        const qreal wanted = contentY.toReal() + centre.y() - holder->height() / 2;
        holder->setProperty("contentY", std::clamp(wanted, lowest, highest));
    }
}

// A press and a release at one point. With `stamped`, they carry times like a person's
// quick click, a second after the last one: pointer handlers (a row's tap) ignore events
// that all carry the time 0.
void clickWindow(QQuickWindow *window, QPointF at, bool stamped = false)
{
    // Static, so the spacing between stamped clicks holds across calls.
    static QElapsedTimer clock;
    static quint64 last = 0;
    if (!clock.isValid())
        clock.start();
    // Keeps presses at least a second apart so that two quick taps are not taken for a double
    // click. If the last press was at 5000 and the clock says 5200, this one is stamped 6000;
    // stamps may therefore run ahead of the clock.
    const quint64 pressed = std::max(quint64(clock.elapsed()), last + 1000);
    if (stamped)
        last = pressed;
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The second button argument is the state after the event, so the release reports no
        // button held.
        QMouseEvent event(type, at, at, window->mapToGlobal(at.toPoint()), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        if (stamped)
            event.setTimestamp(type == QEvent::MouseButtonPress ? pressed : pressed + 50);
        QCoreApplication::sendEvent(window, &event);
    }
}

// Fills in "ok": true unless the caller has set it, which is how failure() gets its false through.
// Compact JSON has no raw line breaks, so the newline at the end marks the end of the reply.
QByteArray reply(QJsonObject object)
{
    if (!object.contains(QStringLiteral("ok")))
        object.insert(QStringLiteral("ok"), true);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray failure(const QString &why)
{
    return reply({{"ok", false}, {"error", why}});
}

} // namespace

TestDriver::TestDriver(QQuickWindow *window, core::StateContainer &container,
                       TestDriverSources sources, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_container(container)
    , m_sources(std::move(sources))
{
    // The navigator is optional; without one the toast list stays empty.
    if (m_sources.navigator)
        connect(m_sources.navigator, &Navigator::toastChanged, this, &TestDriver::recordToast);
    // The signal fires for each frame, so the check keeps the first time only. If the start time
    // could not be read, the value stays -1 and the next frame tries again. Passing `this` as
    // context runs the lambda in the driver's thread, though the signal may come from the render
    // thread.
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        if (m_firstFrameMillis < 0)
            m_firstFrameMillis = millisSinceProcessStart();
    });
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the loop takes them all.
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            // Frees the socket when its client leaves; otherwise it would stay until the server is
            // destroyed.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // One readyRead may bring several lines or part of one. Complete lines are
                // answered in order, and a partial line stays buffered until its end arrives.
                while (socket->canReadLine())
                    socket->write(handle(socket->readLine().trimmed()));
            });
        }
    });
}

std::unique_ptr<TestDriver> TestDriver::startIfRequested(QQuickWindow *window,
                                                         core::StateContainer &container,
                                                         TestDriverSources sources)
{
    const QString path = qEnvironmentVariable("ZARVELO_TEST_DRIVER");
    if (path.isEmpty() || !window)
        return nullptr;
    // No parent is passed, so the returned unique_ptr is the sole owner.
    auto driver = std::make_unique<TestDriver>(window, container, std::move(sources));
    if (!driver->listen(path))
        return nullptr;
    return driver;
}

void TestDriver::recordToast()
{
    const Navigator *navigator = m_sources.navigator;
    // toastChanged alone does not prove a new message. A hidden bar or a serial already recorded
    // is skipped, while the same text under a new serial is recorded again.
    if (!navigator || !navigator->toastVisible() || navigator->toastSerial() == m_lastToastSerial)
        return;
    m_lastToastSerial = navigator->toastSerial();
    m_toasts.append(QJsonObject{{"message", navigator->toastMessage()},
                                {"error", navigator->toastError()}});
}

bool TestDriver::listen(const QString &path)
{
    // A socket file left by a run that ended abruptly would make listen fail, so it is removed
    // first. Programs running side by side therefore need different paths.
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

// Text that is not a JSON object parses to an empty one, so the command and name become empty
// strings and the line still gets a reply.
QByteArray TestDriver::handle(const QByteArray &line)
{
    const QJsonObject command = QJsonDocument::fromJson(line).object();
    const QString cmd = command.value(QStringLiteral("cmd")).toString();
    // m_window is a QPointer: a command that arrives after the window is destroyed ends here.
    if (!m_window)
        return failure(QStringLiteral("no window"));
    QQuickItem *root = m_window->contentItem();
    const QString name = command.value(QStringLiteral("name")).toString();

    // The value is -1 until a frame has been recorded.
    if (cmd == QLatin1String("frameMillis"))
        return reply({{"value", m_firstFrameMillis}});
    if (cmd == QLatin1String("toasts"))
        return reply({{"toasts", m_toasts}});
    if (cmd == QLatin1String("app")) {
        QJsonArray tray;
        // Calling an empty std::function throws, so a missing source gives an empty menu instead.
        if (m_sources.trayMenuTexts)
            for (const QString &text : m_sources.trayMenuTexts())
                tray.append(text);
        return reply({{"rightToLeft", QGuiApplication::layoutDirection() == Qt::RightToLeft},
                      {"trayMenu", tray}});
    }
    if (cmd == QLatin1String("qtText")) {
        // The byte arrays are named so that the pointers handed to translate stay valid during the
        // call.
        const QByteArray context = command.value(QStringLiteral("context")).toString().toUtf8();
        const QByteArray text = command.value(QStringLiteral("text")).toString().toUtf8();
        return reply({{"value", QCoreApplication::translate(context.constData(), text.constData())}});
    }
    if (cmd == QLatin1String("focused")) {
        QQuickItem *focused = m_window->activeFocusItem();
        return reply({{"name", focused ? focused->objectName() : QString()}});
    }
    if (cmd == QLatin1String("typeFocused")) {
        // Nothing is focused first: this is what a person's typing reaches.
        for (const QChar c : command.value(QStringLiteral("text")).toString()) {
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                // The events carry text and key code 0. They serve text input; handlers that look
                // at key codes need the "key" command.
                QKeyEvent event(type, 0, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(m_window, &event);
            }
        }
        return reply({});
    }
    if (cmd == QLatin1String("resize")) {
        m_window->resize(command.value(QStringLiteral("width")).toInt(),
                         command.value(QStringLiteral("height")).toInt());
        return reply({});
    }
    if (cmd == QLatin1String("clickAt")) {
        const QPointF at(command.value(QStringLiteral("x")).toDouble(),
                         command.value(QStringLiteral("y")).toDouble());
        // Sent without time stamps, and nothing is scrolled first: the point is used as given.
        clickWindow(m_window, at);
        return reply({});
    }
    if (cmd == QLatin1String("selection")) {
        QJsonArray names;
        for (const auto &file : m_container.read(protocol::selectedFilesProvider).state())
            names.append(file.name);
        return reply({{"names", names}});
    }
    if (cmd == QLatin1String("sendToFavorite")) {
        // Sends the selection to the paired device of that alias, as its card would.
        const QString alias = command.value(QStringLiteral("alias")).toString();
        // The first device with the alias is used; later ones of the same name are not reached.
        for (const auto &favorite : m_container.read(discovery::favoriteDevicesProvider).state()) {
            if (favorite.alias != alias)
                continue;
            m_container.read(protocol::sendControllerProvider)
                .startSend(discovery::deviceFromFavorite(favorite, favorite.ip));
            return reply({});
        }
        return failure(QStringLiteral("no favourite named ") + alias);
    }
    if (cmd == QLatin1String("answerDialog")) {
        if (!m_container.has(core::fileDialogsProvider))
            return failure(QStringLiteral("no file dialogs"));
        // The cast gives null when the program runs with another kind of file dialogs, such as the
        // real ones, and the command then fails.
        auto *dialogs = dynamic_cast<core::AnsweredFileDialogs *>(
            &m_container.read(core::fileDialogsProvider));
        if (!dialogs)
            return failure(QStringLiteral("file dialogs cannot be answered"));
        // nullopt stands for a cancelled dialog, which is not the same as an answer with an empty
        // list of paths.
        if (command.value(QStringLiteral("cancel")).toBool()) {
            dialogs->queueAnswer(std::nullopt);
        } else {
            QStringList paths;
            for (const QJsonValue &path : command.value(QStringLiteral("paths")).toArray())
                paths.append(path.toString());
            dialogs->queueAnswer(paths);
        }
        return reply({{"pending", qint64(dialogs->pendingAnswers())}});
    }
    if (cmd == QLatin1String("drop")) {
        // The three events below only point to this data and do not own it, so it must live until
        // the last one is delivered and is then deleted here.
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        for (const QJsonValue &path : command.value(QStringLiteral("paths")).toArray())
            urls.append(QUrl::fromLocalFile(path.toString()));
        mime->setUrls(urls);
        const QPointF centre(m_window->width() / 2.0, m_window->height() / 2.0);
        // A drag has to enter and move before it drops: the enter event is what lets Qt Quick find
        // the items that will receive the drop.
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &enter);
        QDragMoveEvent move(centre.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &move);
        QDropEvent drop(centre, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &drop);
        const bool accepted = drop.isAccepted();
        delete mime;
        return reply({{"accepted", accepted}});
    }

    // From here on each command needs an item, so a name that matches nothing fails here even when
    // the command is unknown too.
    QQuickItem *item = findItem(root, name);
    if (!item)
        return failure(QStringLiteral("no item named ") + name);
    if (cmd == QLatin1String("find")) {
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return reply({{"visible", item->isVisible()},
                      {"rect", QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()}},
                      {"x", rect.x()}, {"y", rect.y()},
                      {"width", rect.width()}, {"height", rect.height()}});
    }
    if (cmd == QLatin1String("hover")) {
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // A move with no button held is what Qt Quick treats as hovering.
        QMouseEvent event(QEvent::MouseMove, at, at, m_window->mapToGlobal(at.toPoint()),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &event);
        return reply({});
    }
    if (cmd == QLatin1String("property")) {
        const QString property = command.value(QStringLiteral("property")).toString();
        // QObject::property knows plain names only, so a path with a dot, such as
        // "font.capitalization", goes through QQmlProperty.
        const QVariant value = property.contains(QLatin1Char('.'))
            ? QQmlProperty(item, property, qmlEngine(item)).read()
            : item->property(property.toUtf8());
        return reply({{"value", QJsonValue::fromVariant(value)}});
    }
    if (cmd == QLatin1String("wheel")) {
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPoint delta(0, command.value(QStringLiteral("dy")).toInt());
        // The wheel turn is passed as angle delta, with no pixel delta. 120 is one notch of a
        // common mouse wheel, so -240 turns two notches down.
        QWheelEvent event(at, m_window->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &event);
        return reply({});
    }
    if (cmd == QLatin1String("click") || cmd == QLatin1String("tap")) {
        // Must come before the centre is mapped, since scrolling moves the item.
        revealInWindow(item);
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        clickWindow(m_window, at, cmd == QLatin1String("tap"));
        return reply({});
    }
    if (cmd == QLatin1String("invoke")) {
        QObject *target = item;
        const QString via = command.value(QStringLiteral("property")).toString();
        // If the property holds no object, the target becomes null and the check below turns that
        // into a failure.
        if (!via.isEmpty())
            target = item->property(via.toUtf8()).value<QObject *>();
        const QByteArray method = command.value(QStringLiteral("method")).toString().toUtf8();
        // A missing intArg is not a number, so the method is then called without arguments.
        const QJsonValue intArg = command.value(QStringLiteral("intArg"));
        const bool invoked =
            target && (intArg.isDouble()
                           ? QMetaObject::invokeMethod(target, method.constData(),
                                                       Q_ARG(int, intArg.toInt()))
                           : QMetaObject::invokeMethod(target, method.constData()));
        if (!invoked)
            return failure(QStringLiteral("cannot invoke ") + QString::fromUtf8(method));
        return reply({});
    }
    if (cmd == QLatin1String("type")) {
        // Keys sent to the window go to the item with active focus, so the item must take it
        // before the first key.
        item->forceActiveFocus();
        for (const QChar c : command.value(QStringLiteral("text")).toString()) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(m_window, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(m_window, &release);
        }
        return reply({});
    }
    if (cmd == QLatin1String("key")) {
        const QKeySequence sequence =
            QKeySequence::fromString(command.value(QStringLiteral("key")).toString());
        if (sequence.isEmpty())
            return failure(QStringLiteral("unknown key"));
        item->forceActiveFocus();
        // Only the first chord is used: "Ctrl+A" gives key A with the Control modifier. The events
        // carry no text.
        const QKeyCombination combination = sequence[0];
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, combination.key(), combination.keyboardModifiers());
            QCoreApplication::sendEvent(m_window, &event);
        }
        return reply({});
    }
    return failure(QStringLiteral("unknown command ") + cmd);
}

} // namespace zarvelo::ui
