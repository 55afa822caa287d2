/*
 * Turns history entries into JSON text and back through the record's own map conversion.
 */
#include "core/history_entry.h"

namespace zarvelo::core {

QString encodeHistoryEntry(const HistoryEntry &entry)
{
    return jsonText(entry.toMap());
}

HistoryEntry decodeHistoryEntry(const QString &text)
{
    return HistoryEntry::fromMap(parseJsonText(text, HistoryEntry::typeName));
}

} // namespace zarvelo::core
