#include "support/test_env.h"
#include "ui/view_module.h"
#include "view_fixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// Every test file gets its own engine and with it a fresh fixture: the window's view
// models over settings in memory, as "fixture".
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { zarvelo::test::isolateHome(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        zarvelo::ui::prepareViewEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"),
                                                  new zarvelo::tools::ViewFixture(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(zarvelo_views, Setup)

#include "quick_test_main.moc"
