#include "ui/files/thumbnail_images.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRunnable>

#include <cmath>

namespace zarvelo::ui::files {

namespace {

// Paths and versions are arbitrary text; base64url keeps them intact through the URL.
QString encodePart(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                      QByteArray::OmitTrailingEquals));
}

// Strict, unlike Qt's default: a character outside the alphabet gives no value where it would
// otherwise be skipped.
std::optional<QString> decodePart(const QString &part)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        part.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QString::fromUtf8(*decoded);
}

// Decodes on a pool thread and hands the image over by a queued signal, so the response
// (which the image loader may drop at any time) is never touched from the worker.
class ThumbnailJob final : public QObject, public QRunnable
{
    Q_OBJECT

public:
    explicit ThumbnailJob(std::optional<ThumbnailRequest> request) : m_request(std::move(request)) {}

    void run() override
    {
        QString error;
        QImage image;
        // A bad id is answered from here too, so the response still gets its finished signal.
        if (!m_request)
            error = QStringLiteral("Not a thumbnail address");
        else
            image = decodeThumbnail(m_request->path, m_request->decodeWidth, &error);
        emit decoded(image, error);
    }

Q_SIGNALS:
    void decoded(const QImage &image, const QString &error);

private:
    std::optional<ThumbnailRequest> m_request;
};

class ThumbnailResponse final : public QQuickImageResponse
{
public:
    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

    void take(const QImage &image, const QString &error)
    {
        m_image = image;
        // A null image always comes with an error text, and a good one clears it.
        m_error = image.isNull() ? (error.isEmpty() ? QStringLiteral("Unreadable image") : error)
                                 : QString();
        // Comes last: the loader reads the image and the error once this is emitted.
        emit finished();
    }

private:
    QImage m_image;
    QString m_error;
};

} // namespace

QString VersionedFileImage::toText() const
{
    // The three texts are filled in by one call, so a "%2" inside a file name stays as it is.
    return QStringLiteral("VersionedFileImage(\"%1\", scale: %2, version: \"%3\")")
        .arg(file, QString::number(scale, 'f', 1), version);
}

// The letters keep an empty version from leaving an empty segment: width 192, no version and
// "/a.jpg" give ".../192/v/pL2EuanBn". The scale is left out.
QUrl VersionedFileImage::source(int decodeWidth) const
{
    return QUrl(QStringLiteral("image://%1/%2/v%3/p%4")
                    .arg(QLatin1String(kThumbnailProviderName))
                    .arg(decodeWidth)
                    .arg(encodePart(version), encodePart(file)));
}

QUrl thumbnailImageFor(const QString &path, int decodeWidth, const std::optional<QString> &version)
{
    return VersionedFileImage{path, 1.0, version.value_or(QString())}.source(decodeWidth);
}

// The encoded parts cannot contain a slash, so a valid id splits into exactly three. An empty
// version is allowed; an empty path, a width such as "12x" or one below 1 is not.
std::optional<ThumbnailRequest> parseThumbnailId(const QString &id)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 3 || !parts[1].startsWith(QLatin1Char('v')) ||
        !parts[2].startsWith(QLatin1Char('p')))
        return std::nullopt;
    bool ok = false;
    const int width = parts[0].toInt(&ok);
    const auto version = decodePart(parts[1].mid(1));
    const auto path = decodePart(parts[2].mid(1));
    if (!ok || width <= 0 || !version || !path || path->isEmpty())
        return std::nullopt;
    return ThumbnailRequest{*path, width, *version};
}

QImage decodeThumbnail(const QString &path, int decodeWidth, QString *error)
{
    const auto fail = [error](QString text) {
        if (error)
            *error = std::move(text);
        return QImage();
    };
    // The toolkit's own file image refuses an empty file too; say so plainly.
    if (QFileInfo(path).size() == 0)
        return fail(QStringLiteral("Empty or missing file"));
    QImageReader reader(path);
    // Affects read() only; size() still reports the stored, unturned size.
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (!stored.isValid())
        return fail(reader.errorString());
    // Scaling happens before the orientation is applied: a quarter-turned photo's shown
    // width is its stored height.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? stored.transposed() : stored;
    if (decodeWidth > 0 && shown.width() > decodeWidth) {
        // At least one pixel high: a 10000x10 strip at width 192 would otherwise round from 0.19
        // to 0.
        const int height = std::max(1, int(std::lround(double(shown.height()) * decodeWidth /
                                                       shown.width())));
        // A quarter-turned photo stored as 4000x3000 shows as 3000x4000. At width 192 its height
        // is 4000 * 192 / 3000 = 256, so the reader is asked for 256x192 and the turn makes it
        // 192x256.
        const QSize scaled(decodeWidth, height);
        reader.setScaledSize(turned ? scaled.transposed() : scaled);
    }
    QImage image = reader.read();
    // The size can be readable while the pixel data is damaged, so the read is checked as well.
    if (image.isNull())
        return fail(reader.errorString());
    return image;
}

ThumbnailImageProvider::ThumbnailImageProvider()
{
    // Two decoders are plenty for a grid on screen and leave the rest of the machine alone.
    m_pool.setMaxThreadCount(2);
}

ThumbnailImageProvider::~ThumbnailImageProvider()
{
    // Blocks until running and queued decodes have ended.
    m_pool.waitForDone();
}

// The requested size is ignored because the id already holds the width.
QQuickImageResponse *ThumbnailImageProvider::requestImageResponse(const QString &id, const QSize &)
{
    auto *response = new ThumbnailResponse;
    auto *job = new ThumbnailJob(parseThumbnailId(id));
    // Connected before the job starts, or a quick decode could emit with nobody listening.
    QObject::connect(job, &ThumbnailJob::decoded, response, &ThumbnailResponse::take,
                     Qt::QueuedConnection);
    m_pool.start(job);
    return response;
}

} // namespace zarvelo::ui::files

#include "thumbnail_images.moc"
