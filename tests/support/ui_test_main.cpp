#include "support/test_env.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

// The window and tray tests need a full QApplication (the tray menu is a widget), shown
// on the offscreen platform that isolateHome() selects.
int main(int argc, char **argv)
{
    zarvelo::test::isolateHome();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarvelo"));
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    QDir(zarvelo::test::testHome()).removeRecursively();
    return rc;
}
