/*
 * Tests how this device's mDNS record is built: the address list for the TXT entry, the instance
 * name, and the finished record. Both texts have a hard size limit, and the tables try each one
 * just below, at and beyond it. What does not fit is left out whole, so neither an address nor a
 * character is cut in two.
 */
#include "discovery/dnssd/mdns_record.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace zarvelo::discovery;

namespace {

// Counting from 100 keeps the last octet at three digits, so the lengths can be worked out from
// the count alone.
QStringList addressesOf15Chars(int count)
{
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses.append(QStringLiteral("192.168.100.%1").arg(100 + i)); // 15 characters
    return addresses;
}

} // namespace

TEST(MdnsTxt, ip4KeepsIpv4AddressesInOrderWithinTheTxtLimit)
{
    struct Case
    {
        const char *what;
        QStringList addresses;
        std::optional<QString> expected;
    };
    QStringList sixteen = addressesOf15Chars(16);
    QStringList fifteen = addressesOf15Chars(15);
    // An address that would pass the limit ends the list even when a shorter one follows.
    QStringList overflowThenShort = fifteen;
    overflowThenShort << QStringLiteral("192.168.100.200") << QStringLiteral("10.0.0.1");
    // 16 addresses of 15 characters joined make 255; 15 of 15 plus one of 11 make 251.
    QStringList exactlyFull = fifteen;
    exactlyFull << QStringLiteral("10.10.10.10");
    QStringList exactlyFullPlusOne = exactlyFull;
    exactlyFullPlusOne << QStringLiteral("1.1.1.1");

    const Case cases[] = {
        {"no addresses", {}, std::nullopt},
        {"no IPv4 address",
         {"fe80::1", "1.2.3", "256.1.1.1", "a.b.c.d", " 10.0.0.1"},
         std::nullopt},
        {"IPv4 among others", {"fe80::1", "192.168.1.20", "10.0.0.5"}, "192.168.1.20,10.0.0.5"},
        {"sixteen long addresses", sixteen, fifteen.join(',')},
        {"overflow ends the list", overflowThenShort, fifteen.join(',')},
        {"exactly 251 characters", exactlyFull, exactlyFull.join(',')},
        {"one more is left out", exactlyFullPlusOne, exactlyFull.join(',')},
    };
    for (const Case &c : cases) {
        const auto joined = joinIpv4ForTxt(c.addresses);
        EXPECT_EQ(joined, c.expected) << c.what;
        if (joined) {
            EXPECT_LE(joined->size(), 251) << c.what;
        }
    }
    // 15 addresses of 15 characters and 14 commas make 239. A sixteenth needs 16 more, which gives
    // 255 and passes 251.
    EXPECT_EQ(joinIpv4ForTxt(sixteen)->size(), 239);
    // The limit is 251 because "ip4=" takes 4 of the 255 bytes a TXT string can hold.
    EXPECT_EQ(joinIpv4ForTxt(exactlyFull)->size(), 251);
}

TEST(MdnsInstanceName, isTheAliasAsStoredCutToADnsLabelOnACharacterBoundary)
{
    const QString e = QString::fromUtf8("\xC3\xA9");             // 2 bytes
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");      // 3 bytes
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, a surrogate pair
    struct Case
    {
        const char *what;
        QString alias;
        QString expected;
    };
    // The limit is 63 bytes of UTF-8, not 63 characters. 61 letters and a two-byte character make
    // 63 and stay, while 62 and the same character make 64 and lose it. 21 three-byte characters
    // fill the label, so the 22nd goes. The surrogate pair after 60 letters goes as a whole. A
    // blank alias gets the default name, but spaces around other text are kept.
    const Case cases[] = {
        {"empty", "", "Zarvelo"},
        {"blank", " \t ", "Zarvelo"},
        {"kept as stored", " Alice's PC ", " Alice's PC "},
        {"63 bytes", QString(63, 'a'), QString(63, 'a')},
        {"64 bytes", QString(64, 'a'), QString(63, 'a')},
        {"two-byte character across the limit", QString(62, 'a') + e, QString(62, 'a')},
        {"two-byte character at the limit", QString(61, 'a') + e + "b", QString(61, 'a') + e},
        {"three-byte characters", QString(21, euro[0]) + euro, QString(21, euro[0])},
        {"four-byte character across the limit", QString(60, 'a') + smile, QString(60, 'a')},
    };
    for (const Case &c : cases) {
        const QString name = mdnsInstanceName(c.alias);
        EXPECT_EQ(name, c.expected) << c.what;
        // Measured after encoding, since size() of the QString counts UTF-16 units and would miss
        // a name that is too long.
        EXPECT_LE(name.toUtf8().size(), 63) << c.what;
    }
}

TEST(MdnsRecord, carriesVersionFingerprintAndLocalIpv4Addresses)
{
    const DnsSdService record =
        mdnsServiceRecord("Alice", 49284, "ab12", {"fe80::1", "192.168.1.20", "10.0.0.5"});
    EXPECT_EQ(record.name, "Alice");
    EXPECT_EQ(record.type, "_vondex-kimbrosa._tcp");
    EXPECT_EQ(record.port, 49284);
    const DnsSdTxt expected{{"v", "F10"}, {"fp", "ab12"}, {"ip4", "192.168.1.20,10.0.0.5"}};
    EXPECT_EQ(record.txt, expected);

    // With no IPv4 address the ip4 key is left out altogether, so a reader of the record meets a
    // missing entry and not an empty one.
    const DnsSdService withoutIpv4 = mdnsServiceRecord("Alice", 49284, "ab12", {"fe80::1"});
    EXPECT_FALSE(txtValue(withoutIpv4.txt, u"ip4").has_value());
}
