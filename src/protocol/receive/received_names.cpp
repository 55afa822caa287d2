/*
 * Turns the file names a sender proposes into paths below a receive folder, and names, recognises
 * and removes the temporary files of uploads. A proposed path is rewritten segment by segment, its
 * subfolders are created, and then numbered candidates are tried until one is neither reserved by
 * the session nor present on disk. A temporary name carries its destination's name and the session
 * id, so one session's sweep finds its files by prefix, while the stale sweep recognises those of
 * earlier sessions by pattern. The name search lets FileSystemError through to its caller; the
 * sweeps turn it into warnings and go on. Nothing is remembered between calls, so a caller must
 * record each returned path before asking for the next.
 */
#include "protocol/receive/received_names.h"

#include "core/identifiers.h"
#include "core/logger.h"
#include "protocol/receive/folder_handle.h"
#include "protocol/receive/upload_errors.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace zarvelo::protocol {
namespace {

const QString kControllerLogName = QStringLiteral("ReceiveController");

// Bounds the search for a free name, as each candidate that is not reserved costs a look at the
// disk.
constexpr int kMaxCandidates = 10000;
// The longest single name that common file systems (ext4, NTFS via its UTF-16 limit
// for most texts, APFS) accept, counted in the bytes the name is stored with.
constexpr int kNameLimitBytes = 255;
// The pattern in isTemporaryUploadName spells this suffix out again; the two must change together.
const QString kTemporarySuffix = QStringLiteral(".uploading");
// Must equal the length of what core::newRandomId() returns: temporaryNamePrefix sets this much
// room aside before the id exists, and isTemporaryUploadName expects the same length.
constexpr int kIdentifierLength = 32;
// Folders deeper than this below the receive folder are not searched for leftovers; it
// bounds the descriptors one walk holds open.
constexpr int kMaxSweepDepth = 64;

// Both slashes are in the set, so a sanitized segment cannot bring in a further path level.
bool isReservedCharacter(QChar c)
{
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    return c.unicode() < 0x20 || reserved.contains(c);
}

// Expects the stem already in upper case; the lookup itself is case-sensitive.
bool isDeviceName(const QString &upperStem)
{
    static const QSet<QString> names = [] {
        QSet<QString> set{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                          QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            set.insert(QStringLiteral("COM%1").arg(i));
            set.insert(QStringLiteral("LPT%1").arg(i));
        }
        return set;
    }();
    return names.contains(upperStem);
}

// Lengths are compared in encoded bytes, not in QChars: a text outside ASCII takes more bytes than
// it has characters.
int byteSize(const QString &text)
{
    return int(QFile::encodeName(text).size());
}

// The name cut to at most `maxBytes` bytes of its stored form, never inside a character
// as the user sees it (a surrogate pair, an emoji sequence, a letter with its marks).
QString truncatedToBytes(const QString &name, int maxBytes)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = 0;
    int used = 0;
    for (qsizetype next = boundaries.toNextBoundary(); next > 0;
         next = boundaries.toNextBoundary()) {
        // Measures one visible character at a time and stops at the first that does not fit. With
        // maxBytes 10 and three emoji of 4 bytes each, two are kept (8 bytes), since the third
        // would make 12. The result is empty when even the first is too large, so callers need a
        // fallback.
        const int bytes = byteSize(name.mid(kept, next - kept));
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        kept = next;
    }
    return name.left(kept);
}

// Windows drops trailing dots and spaces, which a cut may have laid bare.
QString withoutTrailingDotsAndSpaces(QString name)
{
    while (!name.isEmpty() && (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))))
        name.chop(1);
    return name;
}

// `base` cut so that `base` + `suffix` fits `limitBytes`; the suffix goes when it alone
// would leave no room for a name.
QString fitWithSuffix(const QString &base, const QString &suffix, int limitBytes)
{
    const int suffixBytes = byteSize(suffix);
    if (byteSize(base) + suffixBytes <= limitBytes)
        return base + suffix;
    // With a limit of 255 a suffix of more than 63 bytes is no longer protected: base and suffix
    // are cut as one text. Otherwise an overlong "extension" could push out the whole name.
    if (suffixBytes > limitBytes / 4) {
        const QString whole = withoutTrailingDotsAndSpaces(truncatedToBytes(base + suffix, limitBytes));
        return whole.isEmpty() ? QStringLiteral("_") : whole;
    }
    // With limit 255 and suffix ".txt" the base may keep 251 bytes. An empty cut becomes "_", so
    // that the name does not consist of the suffix alone.
    const QString cut = truncatedToBytes(base, limitBytes - suffixBytes);
    return (cut.isEmpty() ? QStringLiteral("_") : cut) + suffix;
}

// "." + name + "." + sessionId + "." : what every temporary name of that destination
// begins with. Upload and sweep both build it here, so a name shortened to fit the
// limit is still found by the sweep.
QString temporaryNamePrefix(const QString &fileName, const QString &sessionId)
{
    const QString tail = QLatin1Char('.') + sessionId + QLatin1Char('.');
    // Leading dot, tail, random id and suffix are counted first, and the name gets the rest. For a
    // session id of 32 ASCII characters that is 1 + 34 + 32 + 10 = 77 bytes, which leaves 178 for
    // the name.
    const int fixedBytes =
        1 + byteSize(tail) + kIdentifierLength + int(kTemporarySuffix.size());
    const int nameBudget = kNameLimitBytes - fixedBytes;
    QString name = fileName;
    // The lower bound of 1 keeps the cut length positive when a very long session id uses up the
    // budget.
    if (byteSize(name) > nameBudget)
        name = truncatedToBytes(name, std::max(nameBudget, 1));
    if (name.isEmpty())
        name = QStringLiteral("_");
    return QLatin1Char('.') + name + tail;
}

// Splits at the last native separator. A file directly under the root keeps "/" as its folder, as
// an empty folder would mean a path without any separator.
std::pair<QString, QString> splitFolderAndName(const QString &path)
{
    const int cut = int(path.lastIndexOf(QDir::separator()));
    if (cut < 0)
        return {QString(), path};
    return {cut == 0 ? path.left(1) : path.left(cut), path.mid(cut + 1)};
}

// The folder of a session's destination `path`, reached below the session's receive folder.
FolderHandle openFolderOf(const core::ReceiveSessionState &session, const QString &path)
{
    // openParent needs somewhere to put the last segment; only the folder matters here.
    QString name;
    if (session.destinationDirectory.isEmpty())
        return FolderHandle::openRoot(splitFolderAndName(path).first);
    return FolderHandle::openParent(session.destinationDirectory, path, &name);
}

// Walks depth first. A folder that cannot be listed ends its own branch with a warning, and a
// failing entry does not stop its siblings. `removed` and `warnings` collect over the whole walk.
void sweepStaleIn(const FolderHandle &folder, int depth, int &removed, DiskWarnings &warnings)
{
    QStringList names;
    try {
        names = folder.entries();
    } catch (const FileSystemError &error) {
        warnings.push_back({kControllerLogName,
                            QStringLiteral("Could not sweep temporary uploads in %1")
                                .arg(core::escapeForLog(folder.path())),
                            error.text()});
        return;
    }
    for (const QString &name : names) {
        try {
            // An entry may vanish between the listing and this look; that is no error.
            const auto info = folder.stat(name);
            if (!info)
                continue;
            // The type is asked before the name, so a folder that happens to be named like a
            // temporary upload is walked and not removed.
            if (S_ISDIR(info->st_mode)) {
                if (depth < kMaxSweepDepth) {
                    const FolderHandle child = folder.child(name);
                    sweepStaleIn(child, depth + 1, removed, warnings);
                }
            } else if (S_ISREG(info->st_mode) && isTemporaryUploadName(name)) {
                if (folder.remove(name))
                    ++removed;
            }
        } catch (const FileSystemError &error) {
            warnings.push_back({kControllerLogName,
                                QStringLiteral("Could not delete temporary file"), error.text()});
        }
    }
}

} // namespace

// The order matters: trailing dots and spaces go first, so that "NUL ." is seen as the device name
// "NUL" and becomes "_NUL". The empty check comes last because a name such as "..." loses
// everything and has to end as "_". The result is never empty.
QString sanitizeFileName(const QString &name)
{
    QString result = name;
    for (QChar &c : result) {
        if (isReservedCharacter(c))
            c = QLatin1Char('_');
    }
    int end = int(result.size());
    while (end > 0 && (result[end - 1] == QLatin1Char(' ') || result[end - 1] == QLatin1Char('.')))
        --end;
    result.truncate(end);
    // The first dot counts, not the last: Windows reserves "con.tar.gz" as well, whose stem is
    // "con".
    const int dot = int(result.indexOf(QLatin1Char('.')));
    const QString stem = dot < 0 ? result : result.left(dot);
    if (isDeviceName(stem.toUpper()))
        result.prepend(QLatin1Char('_'));
    if (result.isEmpty())
        return QStringLiteral("_");
    return result;
}

// Yields segments joined by "/", none of them empty, "." or "..". For example "..\docs\a?.txt"
// becomes "docs/a_.txt".
QString sanitizeRelativePath(const QString &path)
{
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments;
    // A leading slash becomes a segment of its own, which sanitizeFileName turns into "_". So
    // "/etc/hosts" ends as "_/etc/hosts", a relative path.
    if (unified.startsWith(QLatin1Char('/')))
        segments.append(QStringLiteral("/"));
    segments.append(unified.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    QStringList kept;
    for (const QString &segment : segments) {
        // Dot segments are dropped, not resolved: "a/../b" gives "a/b".
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            continue;
        kept.append(sanitizeFileName(segment));
    }
    if (kept.isEmpty())
        return QStringLiteral("file");
    return kept.join(QLatin1Char('/'));
}

// Replaces a number already at the end instead of adding a second one, and lowers the extension:
// "photo-3.JPG" with n = 5 gives "photo-5.jpg".
QString numberedFileName(const QString &name, int n)
{
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    static const QRegularExpression numbered(QStringLiteral("^(.*)(?:-(\\d+))$"));
    if (const auto match = numbered.match(base); match.hasMatch())
        base = match.captured(1);
    QString result = base + QLatin1Char('-') + QString::number(n);
    if (!extension.isEmpty())
        result += QLatin1Char('.') + extension;
    return result;
}

QString fitFileName(const QString &name, int limitBytes)
{
    if (byteSize(name) <= limitBytes)
        return name;
    // A dot at position 0 starts a hidden file's name and not an extension, so ".profile" counts
    // as all base.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot <= 0)
        return fitWithSuffix(name, QString(), limitBytes);
    return fitWithSuffix(name.left(dot), name.mid(dot), limitBytes);
}

// The mark goes before the extension: "a.txt" gives "a (old).txt" for n = 1 and "a (old 2).txt"
// for n = 2. It is passed as part of the suffix, so that shortening takes from the base first.
QString keptBackupName(const QString &name, int n, int limitBytes)
{
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString base = dot <= 0 ? name : name.left(dot);
    const QString extension = dot <= 0 ? QString() : name.mid(dot);
    const QString mark = n == 1 ? QStringLiteral(" (old)") : QStringLiteral(" (old %1)").arg(n);
    return fitWithSuffix(base, mark + extension, limitBytes);
}

namespace {

// The n-th candidate for `name`, fitted to the limit: the number and the extension stay,
// the base gives way.
QString candidateName(const QString &name, int n, int limitBytes)
{
    // The first candidate is the wanted name itself, without a number and with its extension's
    // case kept.
    if (n == 1)
        return fitFileName(name, limitBytes);
    const QString numbered = numberedFileName(name, n);
    if (byteSize(numbered) <= limitBytes)
        return numbered;
    // Rebuilds exactly what numberedFileName appended, so that taking its length off the numbered
    // name leaves the bare base. For "-12.jpg" that is 7 characters. A change to the number format
    // there has to be made here too.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    QString suffix = QLatin1Char('-') + QString::number(n);
    if (!extension.isEmpty())
        suffix += QLatin1Char('.') + extension;
    return fitWithSuffix(numbered.left(numbered.size() - suffix.size()), suffix, limitBytes);
}

} // namespace

// `reserved` is compared with full paths as FolderHandle::pathOf spells them, not with bare names.
QString findFreeFileName(const QString &desiredName, bool overwrite, const QString &folder,
                         const QSet<QString> &reserved)
{
    return findFreeFileNameExcept(desiredName, overwrite, folder, [&reserved](const QString &path) {
        return reserved.contains(path);
    });
}

// Creates the subfolders of the wanted path but not the file itself, so the returned name was free
// only at the moment of the look. Throws FileSystemError when a folder cannot be opened or the
// candidates run out.
QString findFreeFileNameExcept(const QString &desiredName, bool overwrite, const QString &folder,
                               const std::function<bool(const QString &path)> &isReserved)
{
    QStringList segments = sanitizeRelativePath(desiredName).split(QLatin1Char('/'));
    const QString desired = segments.takeLast();
    // Made and entered one real folder at a time from the one root handle: a link on the way
    // ends the search.
    FolderHandle target = FolderHandle::openRoot(folder, true);
    const int rootLimit = target.nameLimit();
    for (const QString &segment : segments)
        target = target.child(fitFileName(segment, rootLimit), true);
    // A subfolder can lie on another file system than the root, so its own limit is asked for.
    const int limit = segments.isEmpty() ? rootLimit : target.nameLimit();

    for (int n = 1; n <= kMaxCandidates; ++n) {
        const QString name = candidateName(desired, n, limit);
        const QString candidate = target.pathOf(name);
        // Comes before the overwrite rule: two files of one session with the same name must not
        // share a path, even when overwriting is on.
        if (isReserved(candidate))
            continue;
        const auto existing = target.stat(name);
        // Overwriting applies to the unnumbered name alone, and not when a folder stands there. If
        // "a.txt" is reserved and "a-2.txt" is on disk, the answer is "a-3.txt" even with
        // overwrite on.
        if (overwrite && n == 1 && !(existing && S_ISDIR(existing->st_mode)))
            return candidate;
        if (!existing)
            return candidate;
    }
    throw FileSystemError(QStringLiteral("Could not find an available file name after %1 attempts")
                              .arg(kMaxCandidates),
                          target.pathOf(fitFileName(desired, limit)));
}

bool isDestinationReserved(const core::ReceiveSessionState &session, const QString &path)
{
    // Compared with the session's paths where they are: a set of them built for every file
    // hashed and copied every path, which in a session of a thousand files cost more than
    // the file itself.
    for (const auto &[id, other] : session.files) {
        if (other.path && *other.path == path)
            return true;
    }
    return false;
}

// A desiredName takes precedence over the file name in `file.file`. The session is not changed
// here: until the caller stores the path in it, a second call can return the same one.
QString resolveDestinationPath(const core::ReceivingFile &file,
                               const core::ReceiveSessionState &session)
{
    return findFreeFileNameExcept(
        file.desiredName.value_or(file.file.fileName), session.overwriteFiles,
        session.destinationDirectory,
        [&session](const QString &path) { return isDestinationReserved(session, path); });
}

// Looks at the disk alone, so paths promised to other files of a session are not considered.
QString resolveDestinationOnDisk(const core::ReceivingFile &file, bool overwrite,
                                 const QString &folder)
{
    return findFreeFileNameExcept(file.desiredName.value_or(file.file.fileName), overwrite, folder,
                                  [](const QString &) { return false; });
}

// Returns the given paths, in their given order, that exist and are not folders. Each folder is
// opened once: "a/x.txt" and "a/y.txt" share one handle.
QStringList filesBelow(const QString &folder, const QStringList &relativePaths)
{
    // By the path of the folder below `folder`; none for a folder that cannot be opened.
    std::map<QString, std::optional<FolderHandle>> folders;
    QStringList found;
    for (const QString &relativePath : relativePaths) {
        QStringList segments = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (segments.isEmpty())
            continue;
        const QString name = segments.takeLast();
        // The entry starts empty and stays so when opening fails, which keeps a missing folder
        // from being tried again for each file in it.
        auto [at, added] = folders.try_emplace(segments.join(QLatin1Char('/')));
        if (added) {
            try {
                at->second.emplace(FolderHandle::open(folder, segments, false));
            } catch (const FileSystemError &) {
                // Nothing below a missing folder exists.
            }
        }
        if (!at->second)
            continue;
        try {
            const auto info = at->second->stat(name);
            if (info && !S_ISDIR(info->st_mode))
                found << relativePath;
        } catch (const FileSystemError &) {
            // What cannot be looked at is no file to overwrite.
        }
    }
    return found;
}

// The temporary file lies in the destination's own folder, where the session's sweep looks for it.
// Each call draws a new random id, so the caller has to keep the returned path.
QString temporaryUploadPath(const QString &destination, const QString &sessionId)
{
    const auto [folder, name] = splitFolderAndName(destination);
    const QString temporaryName =
        temporaryNamePrefix(name, sessionId) + core::newRandomId() + kTemporarySuffix;
    return joinPath(folder, temporaryName);
}

// Asks for two ids of 32 lower-case hex digits each, session then random, so a user's own hidden
// file ending in ".uploading" does not match by its ending alone.
bool isTemporaryUploadName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.[0-9a-f]{32}\\.[0-9a-f]{32}\\.uploading$"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(name).hasMatch();
}

void logDiskWarnings(const DiskWarnings &warnings)
{
    for (const DiskWarning &warning : warnings)
        core::Logger(warning.logger).warning(warning.message, warning.error);
}

// Removes this session's leftovers except the full paths in `keep`. Only files that already have a
// destination path lead to a folder to search.
DiskWarnings sweepTemporaryUploadsQuietly(const core::ReceiveSessionState &session,
                                          const QSet<QString> &keep)
{
    DiskWarnings warnings;
    // Folder -> a destination in it and the prefixes its temporary names begin with, in
    // the order first seen.
    QStringList folders;
    QHash<QString, QString> anyPath;
    QHash<QString, QStringList> prefixes;
    for (const auto &[id, file] : session.files) {
        if (!file.path)
            continue;
        const auto [folder, name] = splitFolderAndName(*file.path);
        // Has to be asked before prefixes[folder] below creates the entry; after it no folder
        // would count as new and none would be swept.
        if (!prefixes.contains(folder)) {
            folders.append(folder);
            anyPath.insert(folder, *file.path);
        }
        prefixes[folder].append(temporaryNamePrefix(name, session.sessionId));
    }
    for (const QString &folderPath : folders) {
        std::optional<FolderHandle> folder;
        QStringList names;
        try {
            folder.emplace(openFolderOf(session, anyPath.value(folderPath)));
            names = folder->entries();
        } catch (const FileSystemError &error) {
            warnings.push_back({kControllerLogName,
                                QStringLiteral("Could not sweep temporary uploads in %1")
                                    .arg(core::escapeForLog(folderPath)),
                                error.text()});
            continue;
        }
        const QStringList &ours = prefixes[folderPath];
        for (const QString &name : names) {
            // The prefix alone is not enough: the ending is what tells an upload's temporary file
            // from another file that starts alike.
            if (!name.endsWith(kTemporarySuffix))
                continue;
            const bool matches =
                std::any_of(ours.cbegin(), ours.cend(),
                            [&name](const QString &prefix) { return name.startsWith(prefix); });
            if (!matches || keep.contains(folder->pathOf(name)))
                continue;
            try {
                const auto info = folder->stat(name);
                if (info && !S_ISDIR(info->st_mode))
                    folder->remove(name);
            } catch (const FileSystemError &error) {
                warnings.push_back({kControllerLogName,
                                    QStringLiteral("Could not delete temporary file"),
                                    error.text()});
            }
        }
    }
    return warnings;
}

void sweepTemporaryUploads(const core::ReceiveSessionState &session, const QSet<QString> &keep)
{
    logDiskWarnings(sweepTemporaryUploadsQuietly(session, keep));
}

// Returns the number of files removed. The name pattern does not tell sessions apart, so a run
// during an upload would also take that upload's temporary file.
int sweepStaleUploadsQuietly(const QString &receiveFolder, DiskWarnings &warnings)
{
    std::optional<FolderHandle> root;
    try {
        root.emplace(FolderHandle::openRoot(receiveFolder));
    } catch (const FileSystemError &error) {
        // Nothing was ever received into a folder that does not exist yet.
        if (error.osCode() != ENOENT)
            warnings.push_back({kControllerLogName,
                                QStringLiteral("Could not sweep temporary uploads in %1")
                                    .arg(core::escapeForLog(receiveFolder)),
                                error.text()});
        return 0;
    }
    int removed = 0;
    sweepStaleIn(*root, 0, removed, warnings);
    return removed;
}

void deleteTemporaryFileQuietly(const QString &folder, const QString &file,
                                DiskWarnings &warnings)
{
    try {
        QString name;
        const FolderHandle parent = FolderHandle::openParent(folder, file, &name);
        parent.remove(name);
    } catch (const FileSystemError &error) {
        // A folder that is gone holds no temporary file.
        if (error.osCode() == ENOENT)
            return;
        warnings.push_back(
            {kControllerLogName, QStringLiteral("Could not delete temporary file"), error.text()});
    }
}

// For callers that want failures logged at once instead of collecting the warnings.
void deleteTemporaryFile(const QString &folder, const QString &file)
{
    DiskWarnings warnings;
    deleteTemporaryFileQuietly(folder, file, warnings);
    logDiskWarnings(warnings);
}

} // namespace zarvelo::protocol
