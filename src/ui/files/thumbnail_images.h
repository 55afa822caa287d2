#pragma once

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <optional>

namespace zarvelo::ui::files {

// The provider name under which previews load: "image://zarvelo-thumbnail/...".
inline constexpr const char *kThumbnailProviderName = "zarvelo-thumbnail";

// A local file as an image source whose identity includes a version (the inbox passes the
// history entry's id): a newer file received under the same path then loads afresh
// instead of coming out of the image cache as the old picture. The scale is not part of
// the identity.
struct VersionedFileImage
{
    QString file;
    double scale = 1.0;
    QString version;

    bool operator==(const VersionedFileImage &other) const
    {
        return file == other.file && version == other.version;
    }
    // VersionedFileImage("/path/a.jpg", scale: 1.0, version: "id")
    QString toText() const;
    // The image source at `decodeWidth`; the version is part of the URL and therefore of
    // the cache key.
    QUrl source(int decodeWidth) const;
};

// The preview of `path` decoded `decodeWidth` pixels wide: versioned when a version is
// given, else the plain file.
QUrl thumbnailImageFor(const QString &path, int decodeWidth,
                       const std::optional<QString> &version = std::nullopt);

// What a thumbnail URL asks for; none when the id is not one of ours.
struct ThumbnailRequest
{
    QString path;
    int decodeWidth = 0;
    QString version;
};
std::optional<ThumbnailRequest> parseThumbnailId(const QString &id);

// Reads `path` scaled down to `decodeWidth` wide (height by the aspect ratio, EXIF
// orientation applied), never enlarged. A null image with `error` set when the file is
// missing, empty or not an image.
QImage decodeThumbnail(const QString &path, int decodeWidth, QString *error = nullptr);

// Decodes previews on its own worker threads, so a folder of large photos never stalls
// the window; the toolkit's image cache keeps the small results.
class ThumbnailImageProvider final : public QQuickAsyncImageProvider
{
public:
    ThumbnailImageProvider();
    ~ThumbnailImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;

private:
    QThreadPool m_pool;
};

} // namespace zarvelo::ui::files
