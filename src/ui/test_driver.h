#pragma once

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <memory>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

// Drives the real program's window from an end-to-end test. Only started when the
// environment variable ZARVELO_TEST_DRIVER names a local socket path; never otherwise.
// One JSON object per line in, one per line out:
//   {"cmd":"find","name":N}                        -> {"ok":true,"visible":b}
//   {"cmd":"click","name":N}                        clicks the item's centre
//   {"cmd":"type","name":N,"text":T}                focuses the item and types T
//   {"cmd":"property","name":N,"property":P}        -> {"ok":true,"value":...}
//   {"cmd":"drop","paths":[...]}                    drops local files on the window's centre
//   {"cmd":"answerDialog","paths":[...]}            the next file dialog returns these paths
//   {"cmd":"answerDialog","cancel":true}            the next file dialog is cancelled
//   {"cmd":"selection"}                             -> {"ok":true,"names":[...]}
//   {"cmd":"sendToFavorite","alias":A}              sends the selection to that paired device
//   {"cmd":"frameMillis"}                           -> first frame, ms since the process began
// Items are found by objectName.
class TestDriver final : public QObject
{
    Q_OBJECT

public:
    TestDriver(QQuickWindow *window, core::StateContainer &container, QObject *parent = nullptr);

    // The driver when the variable is set and the socket could be opened, else none.
    static std::unique_ptr<TestDriver> startIfRequested(QQuickWindow *window,
                                                        core::StateContainer &container);
    bool listen(const QString &path);

private:
    QByteArray handle(const QByteArray &line);

    QPointer<QQuickWindow> m_window;
    core::StateContainer &m_container;
    QLocalServer m_server;
    qint64 m_firstFrameMillis = -1;
};

} // namespace zarvelo::ui
