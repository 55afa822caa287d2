#include "support/test_env.h"

#include <QNetworkInterface>
#include <QStandardPaths>

#include <gtest/gtest.h>

// The suite must run where it cannot reach a real network or the real user's files.
TEST(TestSandbox, onlyLoopbackInterfacesExist)
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        EXPECT_TRUE(iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            << "unexpected interface " << iface.name().toStdString();
    }
}

TEST(TestSandbox, appDataLivesBelowTheTemporaryHome)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_TRUE(data.startsWith(zarvelo::test::testHome())) << data.toStdString();
}
