#pragma once

#include <QString>

namespace zarvelo::core {

// Whether two certificate fingerprints name the same device. Peers write the hex digits
// in either case, so every match of a device against a favourite goes through here: a
// view that matched one way and a send that matched another would show a device as paired
// and then pair it again on a tap.
inline bool sameFingerprint(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace zarvelo::core
