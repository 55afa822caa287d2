#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace zarvelo::core {

class DurableWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The suffix of the temporary files that replaceFileDurably makes beside its target,
// followed by six random characters.
inline constexpr char kDurableTempSuffix[] = ".tmp-";

// Replaces the file at `path` by `bytes` so that a crash, a power loss or a full disk
// leaves either the old or the new file whole: the bytes go to a temporary file beside it
// (mode 0600 from its creation), which is flushed to the disk, renamed over the old file,
// and the folder's entry is flushed after it. Every step's result is checked; a failure
// before the rename removes the temporary file, leaves the old file untouched and throws
// DurableWriteError. Returns false when everything but the folder's flush succeeded: the
// new file is in place but may not survive a power loss. Safe on any thread.
bool replaceFileDurably(const QString &path, const QByteArray &bytes);

} // namespace zarvelo::core
