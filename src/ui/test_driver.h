#pragma once

#include <QJsonArray>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <memory>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

class Navigator;

// What the driver reads beyond the window and the container.
struct TestDriverSources
{
    // Every message bar it shows is recorded, so a test sees bars that came and went.
    QPointer<Navigator> navigator;
    // The labels of the tray menu as built now.
    std::function<QStringList()> trayMenuTexts;
};

// Drives the real program's window from an end-to-end test. Only started when the
// environment variable ZARVELO_TEST_DRIVER names a local socket path; never otherwise.
// One JSON object per line in, one per line out:
//   {"cmd":"find","name":N}                        -> {"ok":true,"visible":b,"rect":[x,y,w,h],"x","y","width","height"} (window coordinates)
//   {"cmd":"click","name":N}                        clicks the item's centre
//   {"cmd":"tap","name":N}                          the same with a person's event times (pointer handlers take it)
//   {"cmd":"type","name":N,"text":T}                focuses the item and types T
//   {"cmd":"key","name":N,"key":K}                  focuses the item and presses K ("Return", "Ctrl+A")
//   {"cmd":"property","name":N,"property":P}        -> {"ok":true,"value":...}; P may be a path ("font.capitalization")
//   {"cmd":"focused"}                               -> {"ok":true,"name":N} of the item with the keyboard focus
//   {"cmd":"typeFocused","text":T}                  types T into whatever has the keyboard focus
//   {"cmd":"wheel","name":N,"dy":D}                 turns the mouse wheel by D over the item's centre
//   {"cmd":"clickAt","x":X,"y":Y}                   clicks the window at that point
//   {"cmd":"hover","name":N}                        moves the mouse over the item's centre
//   {"cmd":"resize","width":W,"height":H}           resizes the window
//   {"cmd":"invoke","name":N,"method":M}            calls the item's method M (no arguments)
//   {"cmd":"invoke","name":N,"property":P,"method":M} the same on the object in property P
//   {"cmd":"invoke",...,"intArg":I}                 the same with one whole-number argument
//   {"cmd":"drop","paths":[...]}                    drops local files on the window's centre
//   {"cmd":"answerDialog","paths":[...]}            the next file dialog returns these paths
//   {"cmd":"answerDialog","cancel":true}            the next file dialog is cancelled
//   {"cmd":"selection"}                             -> {"ok":true,"names":[...]}
//   {"cmd":"sendToFavorite","alias":A}              sends the selection to that paired device
//   {"cmd":"frameMillis"}                           -> first frame, ms since the process began
//   {"cmd":"toasts"}                                -> {"ok":true,"toasts":[{"message":M,"error":b}...]}
//                                                      every message bar shown so far, oldest first
//   {"cmd":"app"}                                   -> {"ok":true,"rightToLeft":b,"trayMenu":[...]}
//   {"cmd":"qtText","context":C,"text":T}           -> Qt's own text in the loaded translation
// Items are found by objectName. A click first scrolls the item into view, as a user
// would, when a list holds it outside the window.
class TestDriver final : public QObject
{
    Q_OBJECT

public:
    TestDriver(QQuickWindow *window, core::StateContainer &container,
               TestDriverSources sources = {}, QObject *parent = nullptr);

    // The driver when the variable is set and the socket could be opened, else none.
    static std::unique_ptr<TestDriver> startIfRequested(QQuickWindow *window,
                                                        core::StateContainer &container,
                                                        TestDriverSources sources = {});
    bool listen(const QString &path);

private:
    QByteArray handle(const QByteArray &line);
    void recordToast();

    QPointer<QQuickWindow> m_window;
    core::StateContainer &m_container;
    QLocalServer m_server;
    qint64 m_firstFrameMillis = -1;
    TestDriverSources m_sources;
    QJsonArray m_toasts;
    int m_lastToastSerial = -1;
};

} // namespace zarvelo::ui
