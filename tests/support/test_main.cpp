/*
 * Runs the suite inside a temporary home, made before Qt starts and removed once the tests have
 * returned their result.
 */
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    zarvelo::test::isolateHome();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zarvelo"));
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    QDir(zarvelo::test::testHome()).removeRecursively();
    return rc;
}
