// Renders the window's views with fixture data into PNG files, for people to look at:
// every view at 420x820 and 1000x720, light and dark, in English, Arabic and Japanese, and
// Qt's own save dialog and folder picker in each of those languages.
//   zarvelo-screenshots OUT_DIR
// Run it offscreen inside the sandbox (see the README's development notes).

#include "i18n/current_texts.h"
#include "ui/common/navigator.h"
#include "ui/qt_file_dialogs.h"
#include "ui/view_module.h"
#include "view_fixture.h"
#include "devices_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTextStream>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>

using namespace zarvelo;

namespace {

// Runs the event loop for the whole time instead of sleeping, so timers, animations, coroutines
// and repaints go on meanwhile. It waits for no condition: a step that needs longer than the given
// time is simply pictured unfinished.
void settle(int millis)
{
    QEventLoop loop;
    QTimer::singleShot(millis, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sets a property of a view of the window on screen, found by its objectName.
void setViewProperty(const QString &name, const char *property, const QVariant &value)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        // findChild follows QObject parents, which is enough for pages but not for list delegates;
        // those need findVisualChild. A name that isn't found changes nothing and reports nothing,
        // so a renamed view shows up only in the picture.
        if (auto *item = quick->contentItem()->findChild<QQuickItem *>(name))
            item->setProperty(property, value);
    }
}

// Types into whatever has the keyboard focus of the window on screen, as a person would
// right after a dialog opened: the picture then shows that the field took the keys.
void typeIntoFocus(const QString &text)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // Hidden windows are skipped, since typing into them would not show in the picture.
        if (!quick || !quick->isVisible())
            continue;
        for (const QChar c : text) {
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                // The key code is 0 and only the text is set, so this suits plain characters but
                // not keys such as Enter or Backspace. Each character gives a press and a release:
                // "192" sends six events.
                QKeyEvent event(type, 0, Qt::NoModifier, QString(c));
                // The window passes the key on to its item with active focus. sendEvent delivers
                // before it returns, which is why the event may live on the stack.
                QCoreApplication::sendEvent(quick, &event);
            }
        }
    }
}

// The visual child of that objectName: list delegates are no QObject children.
QQuickItem *findVisualChild(QQuickItem *item, const QString &name)
{
    // The search goes depth first and tests the item itself before its children, so an outer match
    // wins over one nested in it.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisualChild(child, name))
            return found;
    return nullptr;
}

// Presses a button of the window on screen, found by its objectName.
void pressViewButton(const QString &name)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        if (QQuickItem *item = findVisualChild(quick->contentItem(), name))
            QMetaObject::invokeMethod(item, "clicked");
    }
}

// One picture to take: name starts the file name, and prepare brings the fixture into the wanted
// state after the window is shown. prepare may itself call settle between steps that depend on
// each other.
struct Scene
{
    QString name;
    std::function<void(tools::ViewFixture &)> prepare;
    // Replaces both window sizes when set.
    QSize onlySize{};
};

// The cast is unchecked, so it relies on the view fixture really holding a tools::DevicesFixture.
tools::DevicesFixture &devicesOf(tools::ViewFixture &f)
{
    return *static_cast<tools::DevicesFixture *>(f.devicesFixture());
}

// Replaces the favorites and switches to tab 2. The favorites are changed by a coroutine that may
// finish after this returns, so a scene that goes on to use an entry must settle first.
void showDevicesTab(tools::ViewFixture &f, const QStringList &favorites)
{
    devicesOf(f).setFavorites(favorites);
    // Methods are called by name throughout the scenes, so renaming one or changing its parameter
    // types still compiles and fails only at run time, leaving the picture without that step.
    QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 2));
}

// Grabs the file dialog that `opening` shows, as the program opens it, then cancels it.
template <typename T>
bool grabFileDialog(QCoro::Task<T> opening, const QString &file)
{
    // QCoro tasks start at once, so the dialog was already being opened when the argument was
    // evaluated. This gives it time to appear while the task waits for an answer.
    settle(300);
    bool saved = false;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        // A fixed size keeps the picture independent of the size the dialog would choose; the wait
        // afterwards lets the new layout take effect.
        dialog->resize(760, 480);
        settle(200);
        saved = dialog->grab().save(file);
        // The opening task waits for the user's answer, so the dialog has to be closed before
        // waitFor below, which runs until that task ends.
        dialog->reject();
    }
    QCoro::waitFor(std::move(opening));
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before. A value from outside is kept, which allows watching the scenes on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to come before the first QQuickWindow is constructed. The software renderer needs no
    // GPU, which an offscreen run may not have.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A QApplication and not a QGuiApplication, because Qt's own file dialogs are widgets.
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: zarvelo-screenshots OUT_DIR\n";
        return 2;
    }
    const QDir out(args[1]);
    // Creates missing parent folders as well and accepts a folder that exists already. A folder
    // that can't be written to is noticed when the first picture is saved.
    QDir().mkpath(out.path());

    // Each scene runs on a view and a fixture of its own, so none may rely on what an earlier one
    // did. A scene without a size of its own gives 12 pictures (3 languages, 2 themes, 2 sizes),
    // one with onlySize gives 6.
    const QList<Scene> scenes = {
        {"home-send", [](tools::ViewFixture &f) { f.setUnread(12); }},
        {"home-inbox-badge",
         [](tools::ViewFixture &f) {
             f.setUnread(120);
             QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 0));
         }},
        {"server-down",
         [](tools::ViewFixture &f) {
             f.finishStartup();
             f.setServerRunning(false);
         }},
        {"server-restart-sheet",
         [](tools::ViewFixture &f) {
             f.finishStartup();
             f.setServerRunning(false);
             QMetaObject::invokeMethod(f.home(), "confirmServerRestart");
         }},
        {"send-no-devices", [](tools::ViewFixture &f) { f.setSendDevices("none"); }},
        {"send-placeholder", [](tools::ViewFixture &f) { f.setSendDevices("scanning"); }},
        {"send-three-devices",
         [](tools::ViewFixture &f) {
             f.setSendDevices("three");
             f.selectFiles(3);
         }},
        {"send-selection-strip",
         [](tools::ViewFixture &f) {
             f.setSendDevices("three");
             f.selectFiles(14);
         }},
        {"send-selection-grid",
         [](tools::ViewFixture &f) {
             // The grid is chosen before the files here, while the list scene below selects the
             // files first and switches afterwards.
             QMetaObject::invokeMethod(f.sendPage(), "setUploadGridView", Q_ARG(bool, true));
             f.selectFiles(14);
             setViewProperty("sendPage", "panelExpanded", true);
             // The body and then the card grow, one animation after the other.
             settle(900);
         }},
        {"send-selection-list",
         [](tools::ViewFixture &f) {
             f.selectFiles(12);
             QMetaObject::invokeMethod(f.sendPage(), "setUploadGridView", Q_ARG(bool, false));
             setViewProperty("sendPage", "panelExpanded", true);
             // The body and then the card grow, one animation after the other.
             settle(900);
         }},
        {"overwrite-dialog", [](tools::ViewFixture &f) { f.openFrame("message"); }},
        {"drop-overlay", [](tools::ViewFixture &f) { f.home()->setProperty("dragging", true); }},
        {"settings",
         [](tools::ViewFixture &f) {
             // The narrow window opens the settings as a page of their own, the wide one as tab 3.
             // The value is read when the scene runs, after the window got its size.
             if (f.home()->property("compact").toBool())
                 QMetaObject::invokeMethod(f.home(), "openStandalonePage", Q_ARG(int, 3));
             else
                 QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 3));
         }},
        {"settings-network-dialog",
         [](tools::ViewFixture &f) { QMetaObject::invokeMethod(f.settings(), "editNetworkSettings"); }},
        {"settings-password-dialog",
         [](tools::ViewFixture &f) { QMetaObject::invokeMethod(f.settings(), "openPasswordDialog"); }},
        {"settings-language-dialog",
         [](tools::ViewFixture &f) { QMetaObject::invokeMethod(f.settings(), "openLanguageDialog"); }},
        {"settings-color-dialog",
         [](tools::ViewFixture &f) { QMetaObject::invokeMethod(f.settings(), "openColorDialog"); }},
        {"password-prompt",
         [](tools::ViewFixture &f) {
             // The text is looked up when the scene runs and not when the list is built, so it
             // follows the language applied for the current round.
             f.askPassword(i18n::currentTexts()->inboxLock().deviceLocked(QStringLiteral("Pixel 7")),
                           false, true);
         }},
        {"password-prompt-retry",
         [](tools::ViewFixture &f) {
             f.askPassword(i18n::currentTexts()->inboxLock().incorrectPassword(), true, false);
         }},
        {"cancel-transfer-sheet",
         [](tools::ViewFixture &f) {
             f.setReceiveSession(true);
             f.openCancelSheet(QStringLiteral("Pixel 7"));
         }},
        {"send-summary",
         [](tools::ViewFixture &f) {
             f.showSendSummary(QStringLiteral("Pixel 7"), 12, 2, 734'003'200, 83'000);
         }},
        {"quick-options", [](tools::ViewFixture &f) { f.openQuickOptions(); }},
        {"welcome-1",
         [](tools::ViewFixture &f) {
             QMetaObject::invokeMethod(f.pagesFixture(), "openWelcome");
         }},
        {"welcome-2",
         [](tools::ViewFixture &f) {
             QMetaObject::invokeMethod(f.pagesFixture(), "openWelcome");
             // The welcome object is read from a property of the pages fixture, so the page gets
             // time to open before it is asked for.
             settle(300);
             QMetaObject::invokeMethod(f.pagesFixture()->property("welcome").value<QObject *>(),
                                       "next");
             // Lets the move to the second page finish, so that the picture doesn't catch it
             // halfway.
             settle(900);
         }},
        {"welcome-3",
         [](tools::ViewFixture &f) {
             QMetaObject::invokeMethod(f.pagesFixture(), "openWelcome");
             settle(300);
             // Two steps lead from the first page to the third. Each one gets its own wait, so the
             // second "next" doesn't arrive while the first is still moving.
             for (int i = 0; i < 2; ++i) {
                 QMetaObject::invokeMethod(
                     f.pagesFixture()->property("welcome").value<QObject *>(), "next");
                 settle(900);
             }
         }},
        {"about", [](tools::ViewFixture &f) {
             QMetaObject::invokeMethod(f.pages(), "openAbout");
         }},
        {"about-tab", [](tools::ViewFixture &f) {
             QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 4));
         }},
        {"licenses", [](tools::ViewFixture &f) {
             QMetaObject::invokeMethod(f.pages(), "openLicenses");
         }},
        {"diagnostics-log",
         [](tools::ViewFixture &f) {
             // The lines are added before the page opens, so it has entries to show from the
             // start.
             for (const char *line : {"[Discovery] Registered 192.168.1.20 (Pixel 8) by multicast",
                                      "[Server] Pair request from 192.168.1.20 accepted",
                                      "[Receive] 3 files, 12.4 MB in 2.1 s from Pixel 8 (finished)"})
                 QMetaObject::invokeMethod(f.pagesFixture(), "addLogLine",
                                           Q_ARG(QString, QString::fromUtf8(line)));
             QMetaObject::invokeMethod(f.pagesFixture(), "openDiagnostics", Q_ARG(int, 0));
         }},
        {"diagnostics-info",
         [](tools::ViewFixture &f) {
             QMetaObject::invokeMethod(f.pagesFixture(), "openDiagnostics", Q_ARG(int, 1));
         }},
        {"file-views",
         [](tools::ViewFixture &f) {
             QVariantMap properties;
             // One proper image and one file that has an image's name but is given the text
             // "damaged", so the picture shows both a readable and an unreadable photo.
             properties.insert(QStringLiteral("photo"), f.writeSampleImage("beach.png", 2400, 1600));
             properties.insert(QStringLiteral("damaged"), f.writeSampleFile("broken.jpg", "damaged"));
             // Nobody waits for this sheet: it stays open until the scene is torn down.
             static_cast<ui::Navigator *>(f.navigator())
                 ->open(ui::RouteKind::sheet, QUrl(QStringLiteral("qrc:/scenes/FileViewsScene.qml")),
                        properties);
         }},
        {"message-bars",
         [](tools::ViewFixture &f) {
             QMetaObject::invokeMethod(f.navigator(), "showErrorToast",
                                       Q_ARG(QString, "Address already in use (port 49284)"));
         }},
        {"pairing-request", [](tools::ViewFixture &f) { devicesOf(f).openPairingRequest("Pixel 8"); }},
        {"pairing-request-compact",
         [](tools::ViewFixture &f) { devicesOf(f).openPairingRequest("Pixel 8"); }, QSize(420, 600)},
        {"devices-empty", [](tools::ViewFixture &f) { showDevicesTab(f, {}); }},
        {"devices-three",
         [](tools::ViewFixture &f) { showDevicesTab(f, {"Pixel 8", "Office PC", "MacBook Air"}); }},
        {"favorite-edit",
         [](tools::ViewFixture &f) {
             showDevicesTab(f, {"Pixel 8", "Office PC", "MacBook Air"});
             // showDevicesTab fills the favorites through a coroutine; the wait lets the entries
             // arrive before one of them is edited by its index, counted from 0.
             settle(200);
             auto *views = static_cast<ui::DevicesViews *>(devicesOf(f).devices());
             views->pageModel().editFavorite(1);
         }},
        {"nearby-devices",
         [](tools::ViewFixture &f) {
             // The devices and the scanning state are set before the button is pressed, so
             // whatever it opens finds them there already.
             devicesOf(f).addNearby("Kitchen laptop", "kitchen");
             devicesOf(f).addNearby("Galaxy Tab", "tab");
             devicesOf(f).setScanning(true);
             showDevicesTab(f, {});
             QMetaObject::invokeMethod(f.home(), "pressFloatingButton");
         }},
        {"nearby-devices-none",
         [](tools::ViewFixture &f) {
             showDevicesTab(f, {});
             QMetaObject::invokeMethod(f.home(), "pressFloatingButton");
         }},
        {"address-lookup",
         [](tools::ViewFixture &f) {
             auto *views = static_cast<ui::DevicesViews *>(devicesOf(f).devices());
             views->openAddressLookupDialog();
             settle(200);
         }},
        {"address-lookup-typed",
         [](tools::ViewFixture &f) {
             auto *views = static_cast<ui::DevicesViews *>(devicesOf(f).devices());
             views->openAddressLookupDialog();
             // The keys go to the item that has the focus at that moment, so the dialog must be
             // open and its field focused before typing starts.
             settle(300);
             typeIntoFocus(QStringLiteral("192.168.1.40:53317"));
         }},
        {"rename-dialog-typed",
         [](tools::ViewFixture &f) {
             f.openFrame("textInput");
             settle(300);
             typeIntoFocus(QStringLiteral(" 2"));
         }},
        {"password-prompt-typed",
         [](tools::ViewFixture &f) {
             f.askPassword(i18n::currentTexts()->inboxLock().deviceLocked(QStringLiteral("Pixel 7")),
                           false, false);
             settle(300);
             typeIntoFocus(QStringLiteral("secret"));
         }},
        {"inbox-item-menu",
         [](tools::ViewFixture &f) {
             f.setGridView(false);
             f.fillInbox(3, 40);
             QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 0));
             // The button belongs to a list entry, and entries exist only once the tab is shown
             // and the list has laid them out. Without the wait the name would not be found and no
             // menu would open.
             settle(300);
             pressViewButton(QStringLiteral("entryMenuButton_0"));
         }},
        {"send-filter-menu",
         [](tools::ViewFixture &f) {
             f.setSendDevices("three");
             // Gives the page time to take up the new device state before the button is looked up.
             settle(300);
             pressViewButton(QStringLiteral("deviceTypeFilterButton"));
         }},
        {"send-selection-5000",
         [](tools::ViewFixture &f) {
             QMetaObject::invokeMethod(f.sendPage(), "setUploadGridView", Q_ARG(bool, true));
             // Takes the same path as the smaller grid scene, but with 5000 files, to show how the
             // page copes with a very large selection.
             f.selectFiles(5000);
             setViewProperty("sendPage", "panelExpanded", true);
             // The body and then the card grow, one animation after the other.
             settle(900);
         }},
        {"inbox-empty",
         [](tools::ViewFixture &f) {
             f.setGridView(false);
             QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 0));
         }},
        {"inbox-list",
         [](tools::ViewFixture &f) {
             f.setGridView(false);
             f.fillInbox(3, 40);
             QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 0));
         }},
        {"inbox-grid",
         [](tools::ViewFixture &f) {
             f.setGridView(true);
             f.fillInbox(3, 40);
             QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 0));
         }},
        {"inbox-selection",
         [](tools::ViewFixture &f) {
             f.setGridView(false);
             f.fillInbox(3, 40);
             QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 0));
             // The tab is switched first, then entries 0 and 2 are changed, leaving entry 1
             // between them untouched for comparison.
             QMetaObject::invokeMethod(f.inbox(), "onEntryLongPress", Q_ARG(int, 0));
             QMetaObject::invokeMethod(f.inbox(), "toggleEntry", Q_ARG(int, 2));
         }},
        {"inbox-session",
         [](tools::ViewFixture &f) {
             f.setGridView(false);
             f.fillInbox(3, 40);
             f.startReceiveSession();
             QMetaObject::invokeMethod(f.home(), "changeHomeTab", Q_ARG(int, 0));
         }},
    };
    // Pairs each locale with the short tag used in the file names.
    const QList<std::pair<i18n::AppLocale, QString>> languages = {
        {i18n::AppLocale::en, "en"}, {i18n::AppLocale::ar, "ar"}, {i18n::AppLocale::ja, "ja"}};
    // The first entry also serves as the one round in which scenes with onlySize are drawn.
    const QList<QSize> sizes = {{420, 820}, {1000, 720}};

    int written = 0;
    for (const auto &[locale, tag] : languages) {
        // Waits until the language is in place, because the views and the texts used by the scenes
        // are created after this.
        QCoro::waitFor(i18n::localeSettingsInstance().applyLocale(locale));
        for (const QString theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            for (const QSize size : sizes) {
                for (const Scene &scene : scenes) {
                    // A new view and fixture for every picture keep open dialogs, selections and
                    // settings from leaking into the next one. The fixture is declared after the
                    // view and so is destroyed before it.
                    QQuickView view;
                    // The engine has to be prepared before setSource loads QML with it.
                    ui::prepareViewEngine(*view.engine());
                    tools::ViewFixture fixture;
                    view.setResizeMode(QQuickView::SizeRootObjectToView);
                    // Initial properties count only for a root object that is yet to be created,
                    // so they must be set before setSource.
                    view.setInitialProperties({{"title", "Zarvelo"}, {"themeMode", theme}});
                    view.setSource(ui::Navigator::viewUrl(QStringLiteral("root/Root.qml")));
                    // setSource returns nothing; a QML error or a missing file shows as a null
                    // root object. Every scene needs the root, so the run ends here.
                    if (!view.rootObject()) {
                        QTextStream(stderr) << "the root view did not load\n";
                        return 1;
                    }
                    // These objects are handed over after loading, so the root's bindings are
                    // first evaluated without them and again when each property is set.
                    view.rootObject()->setProperty("navigator",
                                                   QVariant::fromValue(fixture.navigator()));
                    view.rootObject()->setProperty("home", QVariant::fromValue(fixture.home()));
                    view.rootObject()->setProperty("dropTarget",
                                                   QVariant::fromValue(fixture.dropTarget()));
                    view.rootObject()->setProperty(
                        "devices", QVariant::fromValue(devicesOf(fixture).devices()));
                    // A scene with its own size would come out the same for every entry of sizes
                    // and overwrite its own file, so it is drawn only in the first round. The
                    // pairing request with 420x600 is thus skipped when size is 1000x720.
                    if (scene.onlySize.isValid() && size != sizes.first())
                        continue;
                    // The view resizes the root object along with itself, so this also decides
                    // whether the narrow or the wide layout is shown.
                    view.resize(scene.onlySize.isValid() ? scene.onlySize : size);
                    view.rootObject()->setProperty("sendPage",
                                                   QVariant::fromValue(fixture.sendPage()));
                    view.rootObject()->setProperty("inbox", QVariant::fromValue(fixture.inbox()));
                    view.rootObject()->setProperty("settings",
                                                   QVariant::fromValue(fixture.settings()));
                    view.rootObject()->setProperty("pages", QVariant::fromValue(fixture.pages()));
                    view.show();
                    // Lets the window appear and lay itself out, since some scenes read properties
                    // that depend on its size.
                    settle(50);
                    scene.prepare(fixture);
                    // Comes on top of the waits inside the scene, so that the last step's
                    // animation and loading can finish before the picture is taken.
                    settle(600);
                    // The three texts go into one arg() call, which fills their places together;
                    // the numbers then take %4 and %5. The first scene gives
                    // "home-send-en-light-420x820.png".
                    const QString file = out.filePath(QStringLiteral("%1-%2-%3-%4x%5.png")
                                                          .arg(scene.name, tag, theme)
                                                          .arg(view.width())
                                                          .arg(view.height()));
                    // The picture format follows from the .png ending. A failed save stops the run
                    // with 1, so an incomplete set isn't mistaken for a finished one.
                    if (!view.grabWindow().save(file)) {
                        QTextStream(stderr) << "could not write " << file << '\n';
                        return 1;
                    }
                    ++written;
                }
            }
        }
        // Qt's own texts ("Look in:", "Cancel") in the run's language; the folder picker
        // confirms with the inbox's "Save".
        ui::QtFileDialogs dialogs;
        // The run's own home: the sandbox gives it empty, so no other files show.
        const QString folder = QDir::homePath();
        // The dialogs are pictured once per language, outside the loops over themes and sizes, so
        // their names carry the language tag alone.
        const QString saveShot = out.filePath(QStringLiteral("file-dialog-save-%1.png").arg(tag));
        const QString folderShot = out.filePath(QStringLiteral("file-dialog-folder-%1.png").arg(tag));
        // The second operand is evaluated only after the first dialog was saved and closed, so the
        // two dialogs are never open together.
        if (!grabFileDialog(dialogs.saveFile({}, QDir(folder).filePath(QStringLiteral("report.pdf"))),
                            saveShot) ||
            !grabFileDialog(dialogs.pickFolder(i18n::currentTexts()->selection().save(), folder),
                            folderShot)) {
            QTextStream(stderr) << "could not grab the file dialogs in " << tag << '\n';
            return 1;
        }
        // Reached only when both dialogs were saved, so the count printed at the end matches the
        // files written.
        written += 2;
    }
    QTextStream(stdout) << written << " screenshots in " << out.absolutePath() << '\n';
    return 0;
}
