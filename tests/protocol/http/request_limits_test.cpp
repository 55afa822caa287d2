/*
 * Checks the request limiter, the certificate pin store and the refusal bodies without a server.
 * Time comes from a ManualClock that moves only through advance(), so a test can stop exactly on a
 * limit and then go one millisecond past it. Calls and advances build on each other within a test,
 * so their order matters.
 */
#include "core/clock.h"
#include "protocol/peer/certificate_pin_store.h"
#include "protocol/server/rate_limiter.h"
#include "protocol/server/refusals.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace std::chrono_literals;

namespace {
const QString kCaller = QStringLiteral("192.168.1.20");

// Empties the caller's bucket: it ends on the first refusal, so the next request is refused too
// until time passes. The cap of 1000 ends the loop if nothing is ever refused.
int allowedInARow(RateLimiter &limiter, const QString &address = kCaller)
{
    int allowed = 0;
    while (limiter.allowRequest(address) && allowed < 1000)
        ++allowed;
    return allowed;
}
} // namespace

TEST(RateLimiter, GivesAFullBucketAtOnceThenOneTokenPerShareOfTheWindow)
{
    struct Case
    {
        int capacity;
        std::chrono::milliseconds perToken;
    };
    // Each pair makes up the same 60 s window: 60 x 1000 ms, 10 x 6000 ms, 20 x 3000 ms. One token
    // comes back per share, so 1 ms short of it the bucket is still empty.
    for (const Case c : {Case{60, 1000ms}, Case{10, 6000ms}, Case{20, 3000ms}}) {
        core::ManualClock clock;
        RateLimiter limiter(clock, c.capacity);
        EXPECT_EQ(allowedInARow(limiter), c.capacity) << c.capacity;
        clock.advance(c.perToken - 1ms);
        EXPECT_FALSE(limiter.allowRequest(kCaller)) << c.capacity;
        clock.advance(1ms);
        EXPECT_TRUE(limiter.allowRequest(kCaller)) << c.capacity;
        EXPECT_FALSE(limiter.allowRequest(kCaller)) << c.capacity;
        // Other callers have their own buckets.
        EXPECT_TRUE(limiter.allowRequest(QStringLiteral("192.168.1.21")));
    }
}

TEST(RateLimiter, CountsTheNextTokenFromTheLastRefillNotFromTheDenial)
{
    core::ManualClock clock;
    RateLimiter pair(clock, 10);
    EXPECT_EQ(allowedInARow(pair), 10); // last refill: t0
    clock.advance(4s);
    EXPECT_FALSE(pair.allowRequest(kCaller)); // partial time leaves the bucket untouched
    clock.advance(2s);                        // 6 s after t0, 2 s after the denial
    // Counted from the denial only 2 s would have passed, too few for the 6 s a token takes.
    EXPECT_TRUE(pair.allowRequest(kCaller));
    clock.advance(11s); // 11 s = one whole token plus 5 s that count toward the next
    EXPECT_TRUE(pair.allowRequest(kCaller));
    EXPECT_FALSE(pair.allowRequest(kCaller));
}

TEST(RateLimiter, ForgetsCallersAwayForMoreThanTwiceTheWindow)
{
    core::ManualClock clock;
    RateLimiter info(clock, 60);
    EXPECT_EQ(allowedInARow(info), 60);
    clock.advance(120s);
    // A request from another caller is enough to clear out stale buckets, so the first caller need
    // not come back to be forgotten.
    info.allowRequest(QStringLiteral("10.0.0.9"));
    EXPECT_EQ(info.bucketCount(), 2); // exactly 120 s is not yet stale
    clock.advance(1ms);
    info.allowRequest(QStringLiteral("10.0.0.9"));
    EXPECT_EQ(info.bucketCount(), 1);
    EXPECT_EQ(allowedInARow(info), 60);
    // Refill never overflows, however long the gap.
    clock.advance(std::chrono::hours(24 * 365 * 100));
    // At one token per second a hundred years are worth 3,153,600,000 tokens, more than a 32-bit
    // int holds, yet the bucket must stop at 60.
    EXPECT_EQ(allowedInARow(info), 60);
}

TEST(CertificatePinStore, AcceptsWhatTheLivePinsOfAnAddressAllow)
{
    core::ManualClock clock;
    CertificatePinStore pins(clock);
    const QString host = QStringLiteral("192.168.1.20");
    const QString a(40, 'a'), b(40, 'b'), c(40, 'c');

    EXPECT_TRUE(pins.checkPeerFingerprint(c, host, 49284)); // no pins: accepted and recorded
    EXPECT_EQ(pins.observedFingerprint(host, 49284), c);

    // Pins live 120 s, so this one ends at 120 s and the next, set at 60 s, at 180 s. It is stored
    // in upper case and matched in lower case below, so the comparison ignores case.
    pins.pinPeerFingerprint(a.toUpper(), host, 49284);
    clock.advance(60s);
    pins.pinPeerFingerprint(b, host, 49284);
    EXPECT_TRUE(pins.checkPeerFingerprint(a, host, 49284));
    EXPECT_TRUE(pins.checkPeerFingerprint(b, host, 49284));
    EXPECT_FALSE(pins.checkPeerFingerprint(c, host, 49284));
    EXPECT_EQ(pins.observedFingerprint(host, 49284), c);    // recorded even when refused
    EXPECT_TRUE(pins.checkPeerFingerprint(c, host, 49285)); // pins are per port

    clock.advance(60s); // a's expiry is now: still live
    EXPECT_TRUE(pins.acceptsFingerprint(a, host, 49284));
    clock.advance(1ms);
    EXPECT_FALSE(pins.acceptsFingerprint(a, host, 49284));
    clock.advance(60s); // every pin expired: anything goes again
    EXPECT_TRUE(pins.checkPeerFingerprint(c, host, 49284));
    EXPECT_TRUE(pins.expectedFingerprints(host, 49284).isEmpty());
}

TEST(CertificatePinStore, ClearsTheObservedMapWhenItHoldsTwoHundredFiftySix)
{
    core::ManualClock clock;
    CertificatePinStore pins(clock);
    const QString fp(40, 'f');
    for (int i = 1; i <= 256; ++i)
        pins.checkPeerFingerprint(fp, QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), 1);
    EXPECT_EQ(pins.observedCount(), 256);
    pins.checkPeerFingerprint(fp, QStringLiteral("10.9.9.9"), 1);
    EXPECT_EQ(pins.observedCount(), 1);
}

TEST(CertificatePinStore, ReportsADtoFingerprintThatDiffersFromTheHandshakes)
{
    core::ManualClock clock;
    CertificatePinStore pins(clock);
    const QString host = QStringLiteral("192.168.1.20");
    QStringList lines;
    const auto log = [&](const QString &line) { lines << line; };
    EXPECT_TRUE(pins.checkDtoFingerprint(host, 1, QStringLiteral("ABC"), log)); // nothing observed
    pins.checkPeerFingerprint(QStringLiteral("abc"), host, 1);
    EXPECT_TRUE(pins.checkDtoFingerprint(host, 1, QStringLiteral("ABC"), log));
    // Only this call adds a line: with nothing observed, or with a difference in case alone, the
    // check passes in silence.
    EXPECT_FALSE(pins.checkDtoFingerprint(host, 1, QStringLiteral("def"), log));
    EXPECT_EQ(lines,
              QStringList{QStringLiteral("[TCP] Certificate fingerprint mismatch from "
                                         "192.168.1.20: expected DTO def, observed TLS abc")});
}

TEST(Refusals, CarryTheirCodeOnlyWhereTheTableGivesOne)
{
    EXPECT_EQ(refusal::tooManyRequests().reply().body, R"({"message":"Too many requests"})");
    EXPECT_EQ(refusal::tooManyRequests().reply().status, 429);
    EXPECT_EQ(refusal::sizeMismatch(10, 7).reply().body,
              R"({"message":"Size mismatch: expected 10, got 7","code":"SIZE_MISMATCH"})");
    // In the raw string \n is a backslash and an n, the JSON escape for the line break that joins
    // the names.
    EXPECT_EQ(
        refusal::wouldOverwrite({QStringLiteral("a.txt"), QStringLiteral("b.txt")}).reply().body,
        R"({"message":"a.txt\nb.txt"})");
    EXPECT_EQ(forbiddenEmpty().body, "{}");
    EXPECT_EQ(forbiddenEmpty().contentType, "application/json");
}
