// DNS-SD TXT records as they come off the wire, and what the program reads from them: the
// attributes, the keys it looks up, the ranked addresses to probe, and the record it would
// publish from such values.
#include "fuzz_support.h"

#include "core/peer_dtos.h"
#include "discovery/dnssd/avahi_txt.h"
#include "discovery/dnssd/dns_sd.h"
#include "discovery/dnssd/mdns_endpoints.h"
#include "discovery/dnssd/mdns_record.h"
#include "discovery/network/ipv4_address.h"

#include <avahi-common/strlst.h>

#include <algorithm>
#include <set>

using namespace zarvelo;
using namespace zarvelo::discovery;

namespace {

DnsSdTxt sorted(DnsSdTxt txt)
{
    std::sort(txt.begin(), txt.end());
    return txt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = zarvelo::fuzz::seeded(data, size);
    AvahiStringList *list = nullptr;
    if (avahi_string_list_parse(input.bytes.constData(), std::size_t(input.bytes.size()),
                                &list) < 0)
        return 0;
    const DnsSdTxt txt = parseTxt(list);
    avahi_string_list_free(list);

    // What is read can be published again, or is refused whole as not fitting.
    try {
        AvahiStringList *built = buildTxt(txt);
        const DnsSdTxt again = parseTxt(built);
        avahi_string_list_free(built);
        if (sorted(again) != sorted(txt))
            zarvelo::fuzz::broken("TXT attributes changed on the way out and back");
    } catch (const DnsSdError &) {
    }

    const auto fp = txtValue(txt, u"fp");
    const auto version = txtValue(txt, u"v");
    if (version)
        (void)core::isCompatibleProtocolVersion(*version);

    DnsSdService service;
    service.name = fp.value_or(QStringLiteral("peer"));
    service.port = 1 + input.seed * 200;
    service.txt = txt;
    for (const auto &[key, value] : txt)
        if (key.compare(QLatin1String("addr"), Qt::CaseInsensitive) == 0)
            service.hostAddresses << value;
    const QStringList locals{QStringLiteral("192.168.1.20"), QStringLiteral("10.4.0.7")};
    const std::optional<QString> known =
        input.seed % 2 ? std::optional<QString>(QStringLiteral("192.168.1.9")) : std::nullopt;
    const QStringList ranked = rankMdnsEndpoints(service, locals, known);
    std::set<QString> seen;
    for (const QString &ip : ranked) {
        if (!isIpv4Address(ip))
            zarvelo::fuzz::broken("a ranked endpoint is no IPv4 address");
        if (!seen.insert(ip).second)
            zarvelo::fuzz::broken("a ranked endpoint came twice");
    }

    // The record this device would publish under such a name and such addresses fits DNS.
    const QString name = mdnsInstanceName(service.name);
    if (name.toUtf8().size() > kMdnsMaxInstanceNameBytes)
        zarvelo::fuzz::broken("an instance name longer than a DNS label");
    QStringList addresses;
    if (const auto ip4 = txtValue(txt, u"ip4"))
        addresses = ip4->split(QLatin1Char(','));
    const DnsSdService own = mdnsServiceRecord(service.name, service.port,
                                               QString(40, QLatin1Char('a')), addresses);
    try {
        avahi_string_list_free(buildTxt(own.txt));
    } catch (const DnsSdError &) {
        zarvelo::fuzz::broken("this device's own record does not fit DNS");
    }
    return 0;
}
