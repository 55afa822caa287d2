#pragma once

#include <QString>

#include <optional>

namespace zarvelo::ui::files {

// The extension of the last path segment including its dot ("report.pdf" -> ".pdf"), or
// empty when the name has no dot or only a leading one (".gitignore", "README").
QString fileExtensionOf(const QString &nameOrPath);

// The upper-case label a file shows in place of a preview: its extension without the dot
// when that is 3 to 10 characters long, else `fallback` (the catalogue's "FILE"). Very
// short extensions say little and very long ones do not fit the square.
QString extensionLabel(const std::optional<QString> &nameOrPath, const QString &fallback);

// Previews only for images with a path, and only while the setting allows them: a file
// known only by its bytes has nothing the image cache can load.
bool showsPreview(bool filePreviews, const std::optional<QString> &path, const QString &fileType);

// The width in physical pixels to decode a preview at for `logicalSize` on a screen with
// `devicePixelRatio`: large photos never reach the screen at full size.
int thumbnailCacheWidth(double logicalSize, double devicePixelRatio);

// The decode width of the square thumbnail (at least 128 logical px) and of the grid tile.
int thumbnailDecodeWidth(double logicalSize, double devicePixelRatio);
inline constexpr double kGridTileDecodeSize = 200;

} // namespace zarvelo::ui::files
