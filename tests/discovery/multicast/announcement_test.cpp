/*
 * Pins down the text format of a multicast announcement from both sides: what the builder writes
 * and how the parser sorts incoming bytes. A message is a tag, a fingerprint and either a port or
 * the word exit, joined by bars. The parser is driven by a table of payloads, and it answers with
 * a kind instead of failing, so a bad datagram is an ordinary result.
 */
#include "discovery/multicast/announcement.h"

#include <gtest/gtest.h>

using namespace zarvelo::discovery;
using Kind = ParsedAnnouncement::Kind;

namespace {

const QString kFp = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");

} // namespace

TEST(Announcement, joinAndExitAreThreeFieldsJoinedByBars)
{
    EXPECT_EQ(buildAnnouncement(kFp, 49284), "F10|" + kFp.toUtf8() + "|49284");
    EXPECT_EQ(buildAnnouncement(kFp, std::nullopt), "F10|" + kFp.toUtf8() + "|exit");
}

TEST(Announcement, theListenerReadsEachDatagramStrictly)
{
    struct Case
    {
        QByteArray payload;
        Kind kind;
        int port = 0;
    };
    const QByteArray fp = kFp.toUtf8();
    // Ports 1 to 65535 pass, so 0 and 70000 do not. A sign or a leading space is refused too,
    // although Qt's own number conversion would accept both. A missing third field means Ignored,
    // while an empty one means InvalidPort.
    const Case cases[] = {
        {"F10|" + fp + "|49284", Kind::Join, 49284},
        {"F11|" + fp + "|49284|x", Kind::Join, 49284}, // later versions, extra fields
        {"F|" + fp + "|1", Kind::Join, 1},
        {"F10|" + fp + "|65535", Kind::Join, 65535},
        {"F10|" + fp + "|exit", Kind::Exit},
        {"F10|" + fp + "|0", Kind::InvalidPort},
        {"F10|" + fp + "|70000", Kind::InvalidPort},
        {"F10|" + fp + "|+80", Kind::InvalidPort},
        {"F10|" + fp + "| 80", Kind::InvalidPort},
        {"F10|" + fp + "|", Kind::InvalidPort},
        {"F10|" + fp + "|EXIT", Kind::InvalidPort},
        {"F10|" + fp, Kind::Ignored},
        {"G10|" + fp + "|49284", Kind::Ignored},
        {"f10|" + fp + "|49284", Kind::Ignored},
        {"", Kind::Ignored},
        {"F10|\xff\xfe|49284", Kind::NotUtf8},
        {"F10|" + fp + "|4928\xc3", Kind::NotUtf8}, // cut in the middle of a character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload.toStdString());
        const ParsedAnnouncement parsed = parseAnnouncement(c.payload);
        EXPECT_EQ(parsed.kind, c.kind);
        if (c.kind == Kind::Join || c.kind == Kind::Exit)
            EXPECT_EQ(parsed.fingerprint, kFp);
        if (c.kind == Kind::Join)
            EXPECT_EQ(parsed.port, c.port);
    }
}
