#pragma once

#include "discovery/dnssd/dns_sd.h"

#include <avahi-common/strlst.h>

namespace zarvelo::discovery {

// The TXT attributes of a resolved service, in the order received. Entries that are no
// key=value pair are skipped; bytes that are not UTF-8 read as replacement characters.
DnsSdTxt parseTxt(AvahiStringList *list);

// The TXT attributes to publish. Throws DnsSdError for an attribute that DNS cannot carry
// (empty key, "=" in the key, more than 255 bytes). The caller frees the list.
AvahiStringList *buildTxt(const DnsSdTxt &txt);

} // namespace zarvelo::discovery
