// Renders the window's views with fixture data into PNG files, for people to look at:
// every view at 420x820 and 1000x720, light and dark, in English, Arabic and Japanese.
//   zarvelo-screenshots OUT_DIR
// Run it offscreen inside the sandbox (see the README's development notes).

#include "i18n/current_texts.h"
#include "ui/common/navigator.h"
#include "ui/view_module.h"
#include "view_fixture.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTextStream>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>

using namespace zarvelo;

namespace {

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
        if (auto *item = quick->contentItem()->findChild<QQuickItem *>(name))
            item->setProperty(property, value);
    }
}

struct Scene
{
    QString name;
    std::function<void(tools::ViewFixture &)> prepare;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: zarvelo-screenshots OUT_DIR\n";
        return 2;
    }
    const QDir out(args[1]);
    QDir().mkpath(out.path());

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
             QMetaObject::invokeMethod(f.sendPage(), "setUploadGridView", Q_ARG(bool, true));
             f.selectFiles(14);
             setViewProperty("sendPage", "panelExpanded", true);
         }},
        {"send-selection-list",
         [](tools::ViewFixture &f) {
             f.selectFiles(12);
             QMetaObject::invokeMethod(f.sendPage(), "setUploadGridView", Q_ARG(bool, false));
             setViewProperty("sendPage", "panelExpanded", true);
         }},
        {"overwrite-dialog", [](tools::ViewFixture &f) { f.openFrame("message"); }},
        {"drop-overlay", [](tools::ViewFixture &f) { f.home()->setProperty("dragging", true); }},
        {"password-prompt",
         [](tools::ViewFixture &f) {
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
        {"file-views",
         [](tools::ViewFixture &f) {
             QVariantMap properties;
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
    };
    const QList<std::pair<i18n::AppLocale, QString>> languages = {
        {i18n::AppLocale::en, "en"}, {i18n::AppLocale::ar, "ar"}, {i18n::AppLocale::ja, "ja"}};
    const QList<QSize> sizes = {{420, 820}, {1000, 720}};

    int written = 0;
    for (const auto &[locale, tag] : languages) {
        QCoro::waitFor(i18n::localeSettingsInstance().applyLocale(locale));
        for (const QString theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            for (const QSize size : sizes) {
                for (const Scene &scene : scenes) {
                    QQuickView view;
                    ui::prepareViewEngine(*view.engine());
                    tools::ViewFixture fixture;
                    view.setResizeMode(QQuickView::SizeRootObjectToView);
                    view.setInitialProperties({{"title", "Zarvelo"}, {"themeMode", theme}});
                    view.setSource(ui::Navigator::viewUrl(QStringLiteral("root/Root.qml")));
                    if (!view.rootObject()) {
                        QTextStream(stderr) << "the root view did not load\n";
                        return 1;
                    }
                    view.rootObject()->setProperty("navigator",
                                                   QVariant::fromValue(fixture.navigator()));
                    view.rootObject()->setProperty("home", QVariant::fromValue(fixture.home()));
                    view.rootObject()->setProperty("dropTarget",
                                                   QVariant::fromValue(fixture.dropTarget()));
                    view.rootObject()->setProperty("sendPage",
                                                   QVariant::fromValue(fixture.sendPage()));
                    view.resize(size);
                    view.show();
                    settle(50);
                    scene.prepare(fixture);
                    settle(600);
                    const QString file = out.filePath(QStringLiteral("%1-%2-%3-%4x%5.png")
                                                          .arg(scene.name, tag, theme)
                                                          .arg(size.width())
                                                          .arg(size.height()));
                    if (!view.grabWindow().save(file)) {
                        QTextStream(stderr) << "could not write " << file << '\n';
                        return 1;
                    }
                    ++written;
                }
            }
        }
    }
    QTextStream(stdout) << written << " screenshots in " << out.absolutePath() << '\n';
    return 0;
}
