/*
 * Checks how the receiving server answers pairing requests, by sending them as peers with
 * different certificates and looking at the reply, the prompt, the log and the favourite offered
 * to the user. A request is either refused at once or left unanswered behind a prompt, which the
 * test settles through the fake page, answerPairPrompt or the manual timers. The prompt is held in
 * m_serverState and shared by the requests of one test, so a test waits for the first prompt
 * before it sends the next request or answers.
 */
#include "protocol/receive_fixture.h"

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace zarvelo::test::receiving;
using namespace std::chrono_literals;

namespace {

QByteArray pairBody(const QString &fingerprint, std::optional<int> port = 53317,
                    const char *version = "F10", const char *alias = "Laptop")
{
    nlohmann::json info = {{"alias", alias},
                           {"deviceModel", "ThinkPad"},
                           {"deviceType", "linux"},
                           {"fingerprint", fingerprint.toStdString()},
                           {"version", version}};
    // Without a port the key is left out altogether, not sent as null. The server then falls back
    // to its own port.
    if (port)
        info["port"] = *port;
    return QByteArray::fromStdString(
        nlohmann::json{{"info", info}, {"pairId", "their-new-pair-id"}}.dump());
}

class PairRoute : public ReceiveFixture
{
protected:
    // Returns the connection without waiting for the reply, so a test can look at the open prompt
    // and settle it before calling reply(). The claimed fingerprint is taken from the presented
    // certificate, so the two agree; tests of a mismatch call begin() themselves.
    std::unique_ptr<PeerConnection> beginPair(const TestCertificate &cert,
                                              std::optional<int> port = 53317)
    {
        return begin("/vondex/talvic/pair", pairBody(fingerprintOf(cert), port),
                     QStringLiteral("127.0.0.1"), &cert);
    }

    // The state may be null, so it is tested before the handler. Unlike pairingPageOpen(), this
    // also sees a prompt that no page is showing.
    bool promptOpen() const
    {
        return m_serverState.state() && m_serverState.state()->pairResponseHandler != nullptr;
    }
};

} // namespace

TEST_F(PairRoute, ApprovalOnThePageAnswersWithTheIdOfTheStoredFavourite)
{
    // With no stored favourite to copy choices from, the prepared one gets the defaults checked
    // below: upload and overwrite allowed, device not hidden.
    m_favorites.list.clear();
    // Plays the user. The answer has to come before the page closes, because closing an unanswered
    // page declines the request.
    m_ui.onPairingPageOpened = [this](const core::FavoriteDevice &prepared) {
        m_favorites.list.push_back(prepared);
        answerPairPrompt(m_serverState, true);
        m_ui.closePairingPage();
    };

    // A requester that names no port is reached at this server's port.
    const RawReply reply = beginPair(clientCertificate(), std::nullopt)->reply();

    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    ASSERT_EQ(m_ui.pairingPages.size(), 1u);
    const core::FavoriteDevice &prepared = m_ui.pairingPages.front();
    EXPECT_EQ(prepared.fingerprint, fingerprintOf(clientCertificate()));
    EXPECT_EQ(prepared.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(prepared.port, 53318);
    EXPECT_EQ(prepared.pairId, QStringLiteral("their-new-pair-id"));
    EXPECT_EQ(prepared.deviceType, core::DeviceType::linux);
    EXPECT_TRUE(prepared.allowUpload && prepared.allowOverwrite && !prepared.hideDevice);
    EXPECT_EQ(prepared.id.size(), 32);

    const auto body = jsonOf(reply);
    // The two ids cross over: the caller's own id was kept in prepared.pairId, while the reply
    // hands out prepared.id for the caller to use.
    EXPECT_EQ(body["pairId"], prepared.id.toStdString());
    EXPECT_EQ(body["info"]["fingerprint"], m_self.fingerprint.toStdString());
    EXPECT_EQ(body["info"]["alias"], "Receiver");
    EXPECT_TRUE(peerLog().contains(QStringLiteral("[TCP] Received /PAIR from Laptop, 127.0.0.1")));
    EXPECT_TRUE(
        peerLog().contains(QStringLiteral("[TCP] Approved pairing with Laptop, 127.0.0.1")));
    EXPECT_FALSE(promptOpen());
    EXPECT_FALSE(m_serverState.state()->pairFingerprint);
    EXPECT_GE(m_ui.raiseCount, 1);
}

TEST_F(PairRoute, OnePromptAtATimeAndAClosedPageDeclines)
{
    auto first = beginPair(clientCertificate());
    // The first request must hold the prompt before the others are sent, or they could be the ones
    // to open it.
    ASSERT_TRUE(runUntil([&] { return m_ui.pairingPageOpen(); }));

    // The same peer again: 429; another peer: 409. Neither opens a second page.
    const RawReply again = beginPair(clientCertificate())->reply();
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(messageOf(again), "Blocked by another session");
    const RawReply other = beginPair(impostorCertificate())->reply();
    EXPECT_EQ(other.status, 409);
    EXPECT_EQ(messageOf(other), "Blocked by another session");
    EXPECT_EQ(m_ui.pairingPages.size(), 1u);

    // Leaving the page without an answer is a no, at once.
    m_ui.closePairingPage();
    // The manual timers are not advanced here, so this answer comes from the closed page and not
    // from the three hundred second limit.
    const RawReply declined = first->reply(2s);
    EXPECT_EQ(declined.status, 403);
    EXPECT_EQ(messageOf(declined), "Pairing request declined");
    EXPECT_TRUE(
        peerLog().contains(QStringLiteral("[TCP] Declined pairing with Laptop, 127.0.0.1")));
    EXPECT_FALSE(promptOpen());
}

TEST_F(PairRoute, TheCallersCertificateMustBeTheFingerprintItClaims)
{
    // Another peer's prompt is open; an impostor claiming that peer's fingerprint must
    // neither pair as it nor get the "your prompt is open" answer.
    auto open = beginPair(impostorCertificate());
    ASSERT_TRUE(runUntil([&] { return m_ui.pairingPageOpen(); }));

    struct Case
    {
        const char *what;
        const TestCertificate *presented;
        QString claimed;
    };
    // The last case has the right certificate and the right digits, yet is refused: the comparison
    // is case-sensitive.
    const Case cases[] = {
        {"no certificate", nullptr, fingerprintOf(clientCertificate())},
        {"another certificate", &clientCertificate(), fingerprintOf(impostorCertificate())},
        {"same fingerprint in capitals", &clientCertificate(),
         fingerprintOf(clientCertificate()).toUpper()},
    };
    for (const Case &c : cases) {
        const RawReply reply = begin("/vondex/talvic/pair", pairBody(c.claimed),
                                     QStringLiteral("127.0.0.1"), c.presented)
                                   ->reply();
        EXPECT_EQ(reply.status, 403) << c.what;
        EXPECT_EQ(messageOf(reply), "Fingerprint mismatch") << c.what;
    }
    EXPECT_EQ(m_ui.pairingPages.size(), 1u);
    // The refused calls leave the waiting prompt with its owner, whose request is then declined by
    // closing the page.
    EXPECT_EQ(m_serverState.state()->pairFingerprint, fingerprintOf(impostorCertificate()));
    m_ui.closePairingPage();
    EXPECT_EQ(open->reply().status, 403);
}

TEST_F(PairRoute, WithoutAWindowTheRequestWaitsThreeHundredSecondsThenDeclines)
{
    // With no window mounted the request still registers a prompt but opens no page, so the wait
    // is on promptOpen().
    m_ui.mounted = false;
    auto pending = beginPair(clientCertificate());
    ASSERT_TRUE(runUntil([&] { return promptOpen(); }));
    EXPECT_TRUE(m_ui.pairingPages.empty());

    // One second short of the limit. Running the event loop for a moment gives a reply sent too
    // early the chance to arrive; the next second makes 300.
    m_timers.advance(299s);
    runFor(100ms);
    EXPECT_FALSE(pending->replied());

    m_timers.advance(1s);
    const RawReply reply = pending->reply(2s);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(messageOf(reply), "Pairing request declined");
    EXPECT_FALSE(promptOpen());
}

TEST_F(PairRoute, AnAnswerGivenBeforeThePageClosesStillCounts)
{
    m_ui.mounted = false;
    auto pending = beginPair(clientCertificate());
    ASSERT_TRUE(runUntil([&] { return promptOpen(); }));
    // No page exists to close in this test, so the 200 comes from the first answer alone.
    answerPairPrompt(m_serverState, true);
    answerPairPrompt(m_serverState, false); // a second answer changes nothing
    EXPECT_EQ(pending->reply(2s).status, 200);
}

TEST_F(PairRoute, BlockUnpairedAdmitsOnlyPairedFavouritesAndKeepsTheirChoices)
{
    m_settings.blockUnpaired = true;
    // A favourite without a pair id counts as unpaired. It gets the same 404 and message as a
    // request to a server that is not discoverable.
    laptop().pairId.reset();
    const RawReply refused = beginPair(clientCertificate())->reply();
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(messageOf(refused), "Not available");
    EXPECT_TRUE(m_ui.pairingPages.empty());

    laptop().pairId = QStringLiteral("old-pair-id");
    laptop().editedAlias = QStringLiteral("Work laptop");
    laptop().allowOverwrite = false;
    laptop().hideDevice = true;
    // The page is closed as soon as it opens, so the request ends in 403 without further steps,
    // while pairingPages still keeps the favourite that was prepared.
    m_ui.closePairingPageAtOnce = true;
    EXPECT_EQ(beginPair(clientCertificate())->reply().status, 403);
    ASSERT_EQ(m_ui.pairingPages.size(), 1u);
    const core::FavoriteDevice &prepared = m_ui.pairingPages.front();
    EXPECT_EQ(prepared.editedAlias, QStringLiteral("Work laptop"));
    EXPECT_TRUE(prepared.allowUpload);
    EXPECT_FALSE(prepared.allowOverwrite);
    EXPECT_TRUE(prepared.hideDevice);
    // Pairing again carries over the user's choices but prepares a new id instead of reusing the
    // stored one.
    EXPECT_NE(prepared.id, laptop().id);
}

TEST_F(PairRoute, RefusalsComeInTheirOrderAndOpenNoPrompt)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        QByteArray body;
        int status;
        const char *message;
    };
    const QByteArray good = pairBody(fingerprintOf(clientCertificate()));
    // The large body is 64 KiB plus one byte, all spaces. As it is not valid JSON either, 413
    // instead of 400 shows that size is checked before parsing. The old-protocol body is complete,
    // so it gets as far as the version check and its 405.
    const Case cases[] = {
        {"not discoverable", [this] { m_discoverable = false; }, good, 404, "Not available"},
        {"body too large", [] {}, QByteArray(65'537, ' '), 413, "Request body too large"},
        {"body an array", [] {}, "[1,2]", 400, "Request body malformed"},
        {"info missing", [] {}, R"({"pairId":"x"})", 400, "Request body malformed"},
        {"old protocol", [] {}, pairBody(fingerprintOf(clientCertificate()), 53317, "10"), 405,
         "Not allowed"},
    };
    for (const Case &c : cases) {
        // The cases share one fixture, and the first switches discovery off; without this reset
        // the later ones would all end in 404.
        m_discoverable = true;
        c.arrange();
        const RawReply reply = post("/vondex/talvic/pair", c.body);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(messageOf(reply), c.message) << c.what;
    }
    EXPECT_TRUE(m_ui.pairingPages.empty());
    EXPECT_FALSE(promptOpen());
    // A request is logged as received after these checks, so none of the refusals leaves a /PAIR
    // line.
    EXPECT_TRUE(peerLog().filter(QStringLiteral("/PAIR")).isEmpty());
}
