/*
 * Converts between Avahi's TXT string lists and DnsSdTxt pairs, reading received attributes one
 * way and checking sizes the other.
 */
#include "discovery/dnssd/avahi_txt.h"

#include <avahi-common/malloc.h>

namespace zarvelo::discovery {

DnsSdTxt parseTxt(AvahiStringList *list)
{
    DnsSdTxt txt;
    for (AvahiStringList *item = list; item; item = avahi_string_list_get_next(item)) {
        char *key = nullptr;
        char *value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(item, &key, &value, &size) < 0)
            continue;
        txt.append({QString::fromUtf8(key),
                    value ? QString::fromUtf8(value, qsizetype(size)) : QString()});
        // avahi_string_list_get_pair allocates both strings; the QStrings above hold copies, so
        // each pass must free them.
        avahi_free(key);
        avahi_free(value);
    }
    return txt;
}

// A TXT string holds at most 255 bytes; refuse what DNS cannot carry rather than let it
// be cut on the wire.
AvahiStringList *buildTxt(const DnsSdTxt &txt)
{
    AvahiStringList *list = nullptr;
    for (const auto &[key, value] : txt) {
        const QByteArray k = key.toUtf8();
        const QByteArray v = value.toUtf8();
        // The 1 counts the "=" sign: a 2-byte key leaves at most 252 bytes of value, measured in
        // UTF-8 rather than characters.
        if (k.isEmpty() || k.contains('=') || k.size() + 1 + v.size() > 255) {
            // The throw keeps the caller from getting the list, so the part built so far is freed
            // here.
            avahi_string_list_free(list);
            throw DnsSdError("TXT attribute \"" + k.toStdString() + "\" does not fit");
        }
        list = avahi_string_list_add_pair_arbitrary(
            list, k.constData(), reinterpret_cast<const uint8_t *>(v.constData()),
            size_t(v.size()));
    }
    return list;
}

} // namespace zarvelo::discovery
