#include "protocol/receive/received_names.h"

#include "core/identifiers.h"
#include "core/logger.h"
#include "protocol/receive/upload_errors.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvelo::protocol {
namespace {

const core::Logger kControllerLog(QStringLiteral("ReceiveController"));

constexpr int kMaxCandidates = 10000;
// The longest single name that common file systems (ext4, NTFS via its UTF-16 limit
// for most texts, APFS) accept, counted in the bytes the name is stored with.
constexpr int kNameLimitBytes = 255;
const QString kTemporarySuffix = QStringLiteral(".uploading");
constexpr int kIdentifierLength = 32;

bool isReservedCharacter(QChar c)
{
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    return c.unicode() < 0x20 || reserved.contains(c);
}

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

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder + name;
    return folder + QDir::separator() + name;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool entryExists(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(encoded(path).constData(), &info) == 0;
}

bool isDirectory(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p that reports the OS error of the step that failed.
void makeFolders(const QString &folder)
{
    if (isDirectory(folder))
        return;
    const int cut = folder.lastIndexOf(QDir::separator());
    if (cut > 0)
        makeFolders(folder.left(cut));
    if (::mkdir(encoded(folder).constData(), 0777) != 0 &&
        !(errno == EEXIST && isDirectory(folder)))
        throw FileSystemError::fromErrno(QStringLiteral("Could not create folder"), folder);
}

// The name cut to at most `maxBytes` bytes of its stored form, never inside a character.
QString truncatedToBytes(const QString &name, int maxBytes)
{
    QString result;
    int used = 0;
    for (int i = 0; i < name.size(); ++i) {
        int length = 1;
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            length = 2;
        const QString character = name.mid(i, length);
        const int bytes = int(encoded(character).size());
        if (used + bytes > maxBytes)
            break;
        result += character;
        used += bytes;
        i += length - 1;
    }
    return result;
}

// "." + name + "." + sessionId + "." : what every temporary name of that destination
// begins with. Upload and sweep both build it here, so a name shortened to fit the
// limit is still found by the sweep.
QString temporaryNamePrefix(const QString &fileName, const QString &sessionId)
{
    const QString tail = QLatin1Char('.') + sessionId + QLatin1Char('.');
    const int fixedBytes =
        1 + int(encoded(tail).size()) + kIdentifierLength + int(kTemporarySuffix.size());
    const int nameBudget = kNameLimitBytes - fixedBytes;
    QString name = fileName;
    if (int(encoded(name).size()) > nameBudget)
        name = truncatedToBytes(name, std::max(nameBudget, 1));
    return QLatin1Char('.') + name + tail;
}

std::pair<QString, QString> splitFolderAndName(const QString &path)
{
    const int cut = path.lastIndexOf(QDir::separator());
    if (cut < 0)
        return {QString(), path};
    return {cut == 0 ? path.left(1) : path.left(cut), path.mid(cut + 1)};
}

} // namespace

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
    const int dot = int(result.indexOf(QLatin1Char('.')));
    const QString stem = dot < 0 ? result : result.left(dot);
    if (isDeviceName(stem.toUpper()))
        result.prepend(QLatin1Char('_'));
    if (result.isEmpty())
        return QStringLiteral("_");
    return result;
}

QString sanitizeRelativePath(const QString &path)
{
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments;
    if (unified.startsWith(QLatin1Char('/')))
        segments.append(QStringLiteral("/"));
    segments.append(unified.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    QStringList kept;
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            continue;
        kept.append(sanitizeFileName(segment));
    }
    if (kept.isEmpty())
        return QStringLiteral("file");
    return kept.join(QLatin1Char('/'));
}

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

QString findFreeFileName(const QString &desiredName, bool overwrite, const QString &folder,
                         const QSet<QString> &reserved)
{
    QStringList segments = sanitizeRelativePath(desiredName).split(QLatin1Char('/'));
    const QString name = segments.takeLast();
    QString targetFolder = folder;
    for (const QString &segment : segments)
        targetFolder = joinPath(targetFolder, segment);
    targetFolder = QDir::toNativeSeparators(targetFolder);
    makeFolders(targetFolder);

    for (int n = 1; n <= kMaxCandidates; ++n) {
        const QString candidate = joinPath(targetFolder, n == 1 ? name : numberedFileName(name, n));
        if (reserved.contains(candidate))
            continue;
        if (overwrite && n == 1 && !isDirectory(candidate))
            return candidate;
        if (!entryExists(candidate))
            return candidate;
    }
    throw FileSystemError(QStringLiteral("Could not find an available file name after %1 attempts")
                              .arg(kMaxCandidates),
                          joinPath(targetFolder, name));
}

QString resolveDestinationPath(const core::ReceivingFile &file,
                               const core::ReceiveSessionState &session)
{
    QSet<QString> reserved;
    for (const auto &[id, other] : session.files) {
        if (other.path)
            reserved.insert(*other.path);
    }
    return findFreeFileName(file.desiredName.value_or(file.file.fileName), session.overwriteFiles,
                            session.destinationDirectory, reserved);
}

QString temporaryUploadPath(const QString &destination, const QString &sessionId)
{
    const auto [folder, name] = splitFolderAndName(destination);
    const QString temporaryName =
        temporaryNamePrefix(name, sessionId) + core::newRandomId() + kTemporarySuffix;
    return joinPath(folder, temporaryName);
}

void sweepTemporaryUploads(const core::ReceiveSessionState &session, const QSet<QString> &keep)
{
    // Folder -> the prefixes its temporary names begin with, in the order first seen.
    QStringList folders;
    QHash<QString, QStringList> prefixes;
    for (const auto &[id, file] : session.files) {
        if (!file.path)
            continue;
        const auto [folder, name] = splitFolderAndName(*file.path);
        if (!prefixes.contains(folder))
            folders.append(folder);
        prefixes[folder].append(temporaryNamePrefix(name, session.sessionId));
    }
    for (const QString &folder : folders) {
        DIR *directory =
            ::opendir(encoded(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
        if (!directory) {
            const FileSystemError error =
                FileSystemError::fromErrno(QStringLiteral("Could not list folder"), folder);
            kControllerLog.warning(QStringLiteral("Could not sweep temporary uploads in %1")
                                       .arg(core::escapeForLog(folder)),
                                   error.text());
            continue;
        }
        QStringList doomed;
        while (const dirent *entry = ::readdir(directory)) {
            const QString entryName = QFile::decodeName(entry->d_name);
            if (!entryName.endsWith(kTemporarySuffix))
                continue;
            const bool ours = std::any_of(
                prefixes[folder].cbegin(), prefixes[folder].cend(),
                [&entryName](const QString &prefix) { return entryName.startsWith(prefix); });
            if (!ours)
                continue;
            const QString path = joinPath(folder, entryName);
            struct stat info
            {
            };
            if (::lstat(encoded(path).constData(), &info) != 0 || S_ISDIR(info.st_mode))
                continue;
            if (!keep.contains(path))
                doomed.append(path);
        }
        ::closedir(directory);
        for (const QString &path : doomed)
            deleteTemporaryFile(path);
    }
}

void deleteTemporaryFile(const QString &file)
{
    if (!entryExists(file))
        return;
    if (::unlink(encoded(file).constData()) != 0 && errno != ENOENT) {
        const FileSystemError error =
            FileSystemError::fromErrno(QStringLiteral("Could not delete file"), file);
        kControllerLog.warning(QStringLiteral("Could not delete temporary file"), error.text());
    }
}

} // namespace zarvelo::protocol
