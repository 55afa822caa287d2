/*
 * Tests how address text is read and how a peer's addresses are put in the order to try them.
 * Parsing gives a 32-bit number with the first octet highest, or nothing. Scoring weighs a known
 * address, the local subnets and the kind of address. Ranking then merges the TXT and host
 * addresses into one list, best first.
 */
#include "discovery/network/ipv4_address.h"
#include "discovery/dnssd/mdns_endpoints.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace zarvelo::discovery;

TEST(Ipv4Address, parsesOnlyTheStrictDottedQuad)
{
    // Octets are decimal with one to three digits. "010" is therefore 10 (0x0A) and not octal 8,
    // while "0004" is refused for its length.
    const std::pair<const char *, std::optional<std::uint32_t>> cases[] = {
        {"192.168.1.20", 0xC0A80114},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"010.001.000.009", 0x0A010009},
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.0004", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"0x1.2.3.4", std::nullopt},
        {"fe80::1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseIpv4(QString::fromLatin1(text)), expected) << text;
}

TEST(MdnsEndpoints, scoreFollowsKnownAddressSubnetsAndAddressKind)
{
    const QStringList locals{"192.168.1.20", "10.0.0.5"};
    const std::optional<QString> known = QStringLiteral("172.20.0.9");
    const std::pair<const char *, int> cases[] = {
        {"172.20.0.9", 1000},  // where the peer is known
        {"192.168.1.40", 900}, // /24 of the first local address
        {"10.0.0.9", 899},     // /24 of the second
        {"192.168.7.1", 700},  // /16 of the first
        {"10.0.8.1", 699},     // /16 of the second
        {"10.9.9.9", 300},     // private
        {"172.16.0.1", 300},   {"172.31.255.1", 300},
        {"172.32.0.1", 0},     {"169.254.3.3", 100}, // link-local
        {"8.8.8.8", 0},        {"not an address", 0},
    };
    for (const auto &[ip, score] : cases)
        EXPECT_EQ(endpointScore(QString::fromLatin1(ip), locals, known), score) << ip;
}

TEST(MdnsEndpoints, candidatesComeFromTxtThenHostAddressesBestFirst)
{
    DnsSdService service;
    service.txt = {{"ip4", " 10.0.0.9, 192.168.1.40 ,169.254.3.3,fe80::1,,bogus"}};
    service.hostAddresses = {"192.168.1.40", "8.8.4.4", "fe80::2", "192.168.1.41"};
    const QStringList locals{"192.168.1.20", "10.0.0.5"};

    EXPECT_EQ(rankMdnsEndpoints(service, locals, std::nullopt),
              (QStringList{"192.168.1.40", "192.168.1.41", "10.0.0.9", "169.254.3.3", "8.8.4.4"}));
    EXPECT_EQ(rankMdnsEndpoints(service, locals, QStringLiteral("8.8.4.4")).first(), "8.8.4.4");
    EXPECT_TRUE(rankMdnsEndpoints(DnsSdService{}, locals, std::nullopt).isEmpty());
}
