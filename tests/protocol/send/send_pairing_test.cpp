/*
 * Checks how pairing runs from the user's confirmation to a stored favourite. Each controller test
 * builds a SendRig, scripts the answer of its long client, awaits the controller's task and then
 * reads what the fakes recorded: requests, toasts, favourites and log lines. The address lookup
 * leads into the same pairing once a device has answered. The last test needs no rig and checks
 * only which alias and port the pair request carries.
 */
#include "core/server_state.h"
#include "core/settings_state.h"
#include "protocol/http/http_error.h"
#include "protocol/send/send_controller.h"
#include "protocol/send_fakes.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;
using core::Json;
using protocol::ClientReply;
using protocol::ClientRequest;

namespace {

// Upper case on purpose for the tests: the first one answers in lower case and must still be
// accepted, so the comparison ignores case.
const QString kFingerprint = QStringLiteral("ABCDEF0123");

core::Device peer()
{
    return core::Device{QStringLiteral("10.0.0.2"),
                        5000,
                        kFingerprint,
                        QStringLiteral("Laptop"),
                        QStringLiteral("ThinkPad"),
                        core::DeviceType::linux};
}

// The body is a valid pairing answer whatever the status, so in the tests with a matching
// fingerprint a different outcome comes from the status alone.
ClientReply pairReply(const QString &fingerprint, int status = 200)
{
    ClientReply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(Json{
        {"info",
         {{"alias", "Laptop"},
          {"deviceModel", "ThinkPad"},
          {"deviceType", "linux"},
          {"fingerprint", fingerprint.toStdString()},
          {"port", 5000},
          {"version", "F10"}}},
        {"pairId", "their-pair-id"}}.dump());
    return reply;
}

// Keeps only the latest busy and failed values. Closing also makes isMounted() false, so the
// controller sees a closed dialog as gone.
class FakeLookupDialog : public protocol::AddressLookupDialog
{
public:
    QString typed;
    bool busy = false;
    bool failed = false;
    bool closed = false;
    QString text() const override { return typed; }
    bool isMounted() const override { return !closed; }
    void setBusy(bool b) override { busy = b; }
    void setFailed(bool f) override { failed = f; }
    void close() override { closed = true; }
};

} // namespace

TEST(SendPairing, AVerifiedReplyStoresTheFavouriteWithThePeersPairId)
{
    SendRig rig;
    rig.longClient->setAnswer(
        [](const ClientRequest &) { return pairReply(kFingerprint.toLower()); });
    awaitTask(rig.controller.sendPair(peer()));

    // at() throws if no request was sent, so the test fails here instead of reading past the end.
    const auto &request = rig.longClient->requests.at(0);
    EXPECT_EQ(request.target, "/vondex/talvic/pair");
    const Json body = Json::parse(request.body.toStdString());
    // Alias and port come from the registration that SendRig hands to the controller, not from its
    // settings.
    EXPECT_EQ(body["info"]["alias"], "Me");
    EXPECT_EQ(body["info"]["port"], 49284);
    ASSERT_EQ(rig.directory.favorites.size(), 1u);
    const auto &stored = rig.directory.favorites[0];
    // Two ids are in play: the one generated here is sent as pairId and becomes the favourite's
    // own id, while the id in the peer's answer is stored as its pairId.
    EXPECT_EQ(stored.id.toStdString(), body["pairId"].get<std::string>());
    EXPECT_EQ(stored.pairId, QStringLiteral("their-pair-id"));
    EXPECT_EQ(stored.port, 5000);
    EXPECT_TRUE(stored.allowUpload);
    // The first toast appears when the request goes out and the second after the answer is
    // verified, so a failed pairing shows only the first.
    EXPECT_EQ(rig.ui.infos, (QStringList{"Pairing request sent to Laptop", "Paired with Laptop"}));
    // Pairing also records the fingerprint as a pin for the peer's address and port, where it is
    // found in lower case.
    EXPECT_TRUE(rig.pins.expectedFingerprints("10.0.0.2", 5000).contains(kFingerprint.toLower()));
    EXPECT_TRUE(rig.logLines().contains("[TCP] Pairing response from Laptop: 200"));
}

// The existing favourite is recognised by its fingerprint. Both ids are new afterwards, while the
// aliases and the three switches stay, even though the peer now calls itself "Laptop". The closing
// toast prefers the edited alias.
TEST(SendPairing, RepairingKeepsTheUsersChoicesAndReplacesTheIds)
{
    SendRig rig;
    core::FavoriteDevice old;
    old.id = "old-id";
    old.fingerprint = kFingerprint;
    old.alias = "Old name";
    old.editedAlias = "Mine";
    old.pairId = "old-pair";
    // Uploads are allowed for a newly paired peer, as the test above shows, so false can only
    // survive if the old value is carried over.
    old.allowUpload = false;
    old.allowOverwrite = false;
    old.hideDevice = true;
    rig.directory.favorites = {old};
    rig.longClient->setAnswer([](const ClientRequest &) { return pairReply(kFingerprint); });
    awaitTask(rig.controller.sendPair(peer()));

    ASSERT_EQ(rig.directory.favorites.size(), 1u);
    const auto &stored = rig.directory.favorites[0];
    EXPECT_NE(stored.id, "old-id");
    EXPECT_EQ(stored.pairId, QStringLiteral("their-pair-id"));
    EXPECT_EQ(stored.alias, "Old name");
    EXPECT_EQ(stored.editedAlias, QStringLiteral("Mine"));
    EXPECT_FALSE(stored.allowUpload);
    EXPECT_FALSE(stored.allowOverwrite);
    EXPECT_TRUE(stored.hideDevice);
    EXPECT_EQ(rig.ui.infos.last(), "Paired with Mine");
}

TEST(SendPairing, EveryOtherOutcomeLeavesNoFavouriteAndTellsTheUser)
{
    // An empty info or error means that no such message may appear, beyond the first "request
    // sent" toast.
    struct Case
    {
        std::function<ClientReply(const ClientRequest &)> answer;
        QString info;
        QString error;
    };
    // Only 200 with the right fingerprint pairs. 429 is not an error but a hint that the peer's
    // user has yet to decide, and 202 is a failure although it lies in the 2xx range.
    const std::vector<Case> cases = {
        {[](auto &) { return pairReply("ffff"); }, "", "Laptop: Pairing failed (invalid response)"},
        {[](auto &) { return pairReply(kFingerprint, 403); }, "",
         "Laptop: Pairing request declined"},
        {[](auto &) { return pairReply(kFingerprint, 409); }, "",
         "Laptop: Busy with another request"},
        {[](auto &) { return pairReply(kFingerprint, 429); },
         "Waiting for user to approve your pairing request on Laptop", ""},
        {[](auto &) { return pairReply(kFingerprint, 202); }, "",
         "Laptop: Pairing failed with error #202"},
        {[](auto &) {
             ClientReply r;
             r.status = 200;
             // Valid JSON of the wrong shape: a list instead of an object must end in a message,
             // not in an exception that escapes the task.
             r.body = "[]";
             return r;
         },
         "", "Laptop: Pairing failed (invalid response)"},
        {[](auto &) { return pairReply(kFingerprint, 500); }, "",
         "Laptop: Request failed with status 500"},
        {[](auto &) -> ClientReply {
             // Thrown in place of a reply, this stands for a peer that could not be connected to,
             // hence the offline message instead of a status.
             throw protocol::HttpError(protocol::HttpError::Kind::Connect, "refused");
         },
         "", "Laptop is offline"},
    };
    for (const auto &c : cases) {
        // A new rig for each row keeps toasts and favourites of one outcome out of the next.
        SendRig rig;
        rig.longClient->setAnswer(c.answer);
        awaitTask(rig.controller.sendPair(peer()));
        EXPECT_TRUE(rig.directory.favorites.empty());
        // Drops the "Pairing request sent" toast, which comes before the answer and so appears in
        // every row.
        const QStringList infos = rig.ui.infos.mid(1);
        EXPECT_EQ(infos, c.info.isEmpty() ? QStringList{} : QStringList{c.info});
        EXPECT_EQ(rig.ui.errors, c.error.isEmpty() ? QStringList{} : QStringList{c.error});
    }
    // The user only reads "invalid response", but the log has to name both fingerprints, spelled
    // as they were given.
    SendRig mismatch;
    mismatch.longClient->setAnswer([](const ClientRequest &) { return pairReply("ffff"); });
    awaitTask(mismatch.controller.sendPair(peer()));
    EXPECT_TRUE(mismatch.logLines().contains(
        "[TCP] Pairing fingerprint mismatch from Laptop: expected ABCDEF0123, got ffff"));
}

TEST(SendPairing, ADeclinedConfirmationSendsNothing)
{
    SendRig rig;
    rig.ui.confirmPair = false;
    awaitTask(rig.controller.sendPair(peer()));
    EXPECT_TRUE(rig.longClient->requests.empty());
    // Even the "request sent" toast is missing, so the refusal takes effect before anything is
    // announced.
    EXPECT_TRUE(rig.ui.infos.isEmpty());
}

TEST(SendPairing, TheLookupReadsAnOptionalPortAndPairsWithWhatAnswered)
{
    // Without a port, or with one that is no number, the port from the settings is used. Of "1:2"
    // only the part after the first colon counts, which gives port 1.
    const std::vector<std::pair<QString, int>> cases = {
        {"192.168.1.7", 53317}, {"192.168.1.7:5000", 5000}, {"192.168.1.7:x", 53317},
        {"192.168.1.7:1:2", 1}};
    for (const auto &[typed, port] : cases) {
        SendRig rig;
        rig.settings.port = 53317;
        FakeLookupDialog dialog;
        dialog.typed = typed;
        awaitTask(rig.controller.submitAddressLookup(dialog));
        ASSERT_EQ(rig.directory.lookups.size(), 1u);
        EXPECT_EQ(rig.directory.lookups[0], std::make_pair(QString("192.168.1.7"), port));
        // The rig's directory returns no device by default, so each lookup fails; busy must be
        // cleared again so that the user can retry.
        EXPECT_TRUE(dialog.failed);
        EXPECT_FALSE(dialog.busy);
    }
    // An empty field asks nobody.
    SendRig empty;
    FakeLookupDialog untyped;
    awaitTask(empty.controller.submitAddressLookup(untyped));
    EXPECT_TRUE(empty.directory.lookups.empty());
    EXPECT_FALSE(untyped.busy || untyped.failed);

    // Now the lookup finds a device, and the dialog closes and pairing runs through to a stored
    // favourite.
    SendRig rig;
    rig.directory.lookupResult = peer();
    rig.longClient->setAnswer([](const ClientRequest &) { return pairReply(kFingerprint); });
    FakeLookupDialog dialog;
    dialog.typed = "10.0.0.2:5000";
    awaitTask(rig.controller.submitAddressLookup(dialog));
    EXPECT_TRUE(dialog.closed);
    EXPECT_EQ(rig.directory.favorites.size(), 1u);
}

TEST(SendPairing, APairRequestWhileTheServerIsStoppedCarriesTheSettingsAliasAndPort)
{
    core::SettingsState settings;
    settings.deviceName = "Workstation";
    settings.port = 53000;
    const auto stopped = protocol::buildPairInfo(std::nullopt, settings, "fp", {});
    EXPECT_EQ(stopped.alias, "Workstation");
    EXPECT_EQ(stopped.port, 53000);
    // A negative port in the settings is not sent; the default 49284 takes its place.
    settings.port = -1;
    EXPECT_EQ(protocol::buildPairInfo(std::nullopt, settings, "fp", {}).port, 49284);

    core::ServerState running;
    running.alias = "Running";
    running.port = 41000;
    // The settings still hold "Workstation" and -1 here, so alias and port can only come from the
    // running server's state.
    const auto live = protocol::buildPairInfo(running, settings, "fp", {});
    EXPECT_EQ(live.alias, "Running");
    EXPECT_EQ(live.port, 41000);
    EXPECT_EQ(live.fingerprint, "fp");
}
