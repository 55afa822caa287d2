/*
 * Drives the real program through its settings page and checks the effect from outside, as another
 * device on the network would see it. DrivenProgram clicks, types and reads the page, while an
 * HTTPS client keeps asking the server for its alias. The port is changed first and the device
 * name second, so the later requests all go to the new port. Each change has to show up both in
 * the server's answer and in the value beside its settings row.
 */
#include "core/enums.h"
#include "protocol/http/https_client.h"
#include "protocol/http/tls_identity.h"
#include "protocol/https_fixture.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/driven_program.h"
#include "support/netns.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// The alias the program's server gives on `port`, none while nothing answers there.
std::optional<QString> servedAlias(protocol::HttpsClient &client, int port)
{
    protocol::ClientRequest request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = port;
    request.target = core::apiRoutePath(core::ApiRoute::info).toUtf8();
    try {
        const protocol::ClientReply reply = awaitTask(client.send(std::move(request)));
        // Any other status counts as no answer, so a poll goes on until the server really gives
        // its information.
        if (reply.status != 200)
            return std::nullopt;
        // A body without an alias gives an empty string, not an empty optional: has_value() means
        // "answered with 200", not "has a name".
        return QJsonDocument::fromJson(reply.body).object()["alias"].toString();
    } catch (...) {
        // A refused connection or a time-out is normal while the server restarts, so it becomes
        // "none" and the caller can poll.
        return std::nullopt;
    }
}

TEST(ProgramSettings, ThePortAndTheDeviceNameChangedOnTheSettingsPageRestartTheServer)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);

    DrivenProgram program;
    ASSERT_TRUE(program.connect()) << "the driver never listened";
    protocol::HttpsClientOptions options;
    options.connectTimeout = 500ms;
    protocol::HttpsClient client(options, identityOf(clientCertificate()), nullptr);
    // Shows that the old port did serve. Without this, its silence after the change would prove
    // nothing.
    ASSERT_TRUE(runUntil([&] { return servedAlias(client, 49284).has_value(); }, 90s))
        << "the program never served its port";

    ASSERT_TRUE(program.closeWelcome()) << "the welcome pages did not close";
    // Each click waits until its target is visible, because the pages and dialogs need time to
    // appear.
    ASSERT_TRUE(runUntil([&] { return program.visible("homeShell"); }, 60s));
    ASSERT_TRUE(program.click("navDestination_3"));
    ASSERT_TRUE(runUntil([&] { return program.visible("settingsRow_portAndDiscovery"); }, 20s));
    ASSERT_TRUE(program.click("settingsRow_portAndDiscovery"));
    ASSERT_TRUE(runUntil([&] { return program.visible("rangeField"); }, 20s));
    // Checked once the range field is up, so the dialog is known to be showing and the link's
    // absence means something.
    EXPECT_FALSE(program.visible("firewallLink"));
    // Both fields are filled before Return is pressed, since that closes the dialog.
    ASSERT_TRUE(program.replaceText("portField", "50123"));
    ASSERT_TRUE(program.replaceText("rangeField", "127.0.0.1-3"));
    // Enter in the range field saves and closes, as OK does.
    ASSERT_TRUE(program.key("rangeField", "Return"));
    EXPECT_TRUE(runUntil([&] { return !program.visible("networkSettingsDialog"); }, 20s));

    EXPECT_TRUE(runUntil([&] { return servedAlias(client, 50123).has_value(); }, 60s))
        << "the server did not come back on the new port";
    // Asked only after the new port has answered: the server must have moved, not opened a second
    // port.
    EXPECT_FALSE(servedAlias(client, 49284).has_value());
    EXPECT_EQ(program.property("settingsRow_portAndDiscovery_value", "text").toString(), "50123");

    ASSERT_TRUE(program.click("settingsRow_deviceName"));
    ASSERT_TRUE(runUntil([&] { return program.visible("textInputField"); }, 20s));
    ASSERT_TRUE(program.replaceText("textInputField", "Studio Desk"));
    ASSERT_TRUE(program.key("textInputField", "Return"));
    // While the server is away the result is an empty optional, which equals no name, so both an
    // outage and the old name keep the poll going.
    EXPECT_TRUE(
        runUntil([&] { return servedAlias(client, 50123) == QStringLiteral("Studio Desk"); }, 60s))
        << "the server does not give the new name";
    EXPECT_EQ(program.property("settingsRow_deviceName_value", "text").toString(), "Studio Desk");
}

} // namespace
