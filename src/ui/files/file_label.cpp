/*
 * Works out from a name, a path and a screen ratio what a file's square shows: an extension label
 * or a preview, and how wide to decode it.
 */
#include "ui/files/file_label.h"

#include <algorithm>
#include <cmath>

namespace zarvelo::ui::files {

QString fileExtensionOf(const QString &nameOrPath)
{
    QString name = nameOrPath;
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a/b.tar.gz/" gives ".gz"; a dot at index 0 or none (-1) gives nothing.
    return dot <= 0 ? QString() : name.mid(dot);
}

QString extensionLabel(const std::optional<QString> &nameOrPath, const QString &fallback)
{
    const QString extension = nameOrPath ? fileExtensionOf(*nameOrPath) : QString();
    // The limits count the dot: ".gz" (3) falls back, ".jpeg" (5) gives "JPEG".
    if (extension.size() < 4 || extension.size() > 11)
        return fallback.toUpper();
    return extension.mid(1).toUpper();
}

bool showsPreview(bool filePreviews, const std::optional<QString> &path, const QString &fileType)
{
    return filePreviews && path && !path->isEmpty() && fileType == QLatin1String("image");
}

int thumbnailCacheWidth(double logicalSize, double devicePixelRatio)
{
    // A ratio the platform does not know counts as 1.
    if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio))
        devicePixelRatio = 1;
    // Rounds up so the image is never narrower than its area.
    return int(std::ceil(logicalSize * devicePixelRatio));
}

int thumbnailDecodeWidth(double logicalSize, double devicePixelRatio)
{
    // 50 at ratio 1.5 decodes at 128 * 1.5 = 192.
    return thumbnailCacheWidth(std::max(logicalSize, 128.0), devicePixelRatio);
}

} // namespace zarvelo::ui::files
