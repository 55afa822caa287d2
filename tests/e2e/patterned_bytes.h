#pragma once

#include <QByteArray>

namespace zarvelo::test {

// Content that differs from file to file (by seed) and within a file, so that a byte in the
// wrong place shows. Written through the raw pointer: indexing the array checks for sharing on
// every byte, which made a 256 MiB file take most of a test's time in the sanitizer build.
inline QByteArray patterned(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    char *data = bytes.data();
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 131 + seed * 7) ^ (i >> 9));
    return bytes;
}

} // namespace zarvelo::test
