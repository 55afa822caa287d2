/*
 * Tests the path of a thumbnail from a file name to a decoded picture. One half decodes real image
 * files and checks size limits and error reporting. The other half checks the identity of a
 * thumbnail and its URL: path, width and version are packed into the source and must come back
 * unchanged when the id is parsed.
 */
#include "ui/files/thumbnail_images.h"

#include "support/test_env.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace zarvelo::ui::files;

namespace {

// The file format follows from the extension in the name. The check is a non-fatal one because
// fatal assertions cannot be used in a function that returns a value.
QString writeImage(const QString &dir, const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path));
    return path;
}

// Writes arbitrary bytes under an image name. The file is closed when the function returns, so the
// content is on disk before a decoder opens it.
QString writeBytes(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(ThumbnailImages, ALargePhotoIsDecodedAtTheWidthAskedForAndASmallOneIsNeverEnlarged)
{
    const QString dir = zarvelo::test::makeTempDir();
    const QString large = writeImage(dir, QStringLiteral("large.png"), {4000, 3000});
    const QImage shrunk = decodeThumbnail(large, 192);
    // The height follows the width in proportion: 3000 × 192 / 4000 = 144.
    EXPECT_EQ(shrunk.size(), QSize(192, 144));

    const QString small = writeImage(dir, QStringLiteral("small.png"), {100, 50});
    // Asked for 300, but the picture is only 100 wide and keeps its own size.
    EXPECT_EQ(decodeThumbnail(small, 300).size(), QSize(100, 50));
}

TEST(ThumbnailImages, AnEmptyMissingOrDamagedFileFailsWithAReason)
{
    const QString dir = zarvelo::test::makeTempDir();
    // Nothing to read, unreadable content and no file at all: each must give a null image and also
    // fill in the error text.
    for (const QString &path : {writeBytes(dir, QStringLiteral("empty.jpg"), {}),
                                writeBytes(dir, QStringLiteral("damaged.jpg"), "not a picture"),
                                dir + QStringLiteral("/missing.jpg")}) {
        QString error;
        EXPECT_TRUE(decodeThumbnail(path, 128, &error).isNull()) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
    }
}

TEST(ThumbnailImages, TheVersionIsPartOfTheImageIdentityAndTheScaleIsNot)
{
    const VersionedFileImage a{QStringLiteral("/inbox/a.jpg"), 1.0, QStringLiteral("e1")};
    EXPECT_EQ(a, (VersionedFileImage{QStringLiteral("/inbox/a.jpg"), 2.0, QStringLiteral("e1")}));
    EXPECT_NE(a, (VersionedFileImage{QStringLiteral("/inbox/a.jpg"), 1.0, QStringLiteral("e2")}));
    // A different version has to give a different URL as well, because Qt Quick caches images by
    // URL and would otherwise go on showing the old picture after the file changed.
    EXPECT_NE(a.source(128), (VersionedFileImage{a.file, 1.0, QStringLiteral("e2")}.source(128)));
    EXPECT_EQ(a.toText(),
              QStringLiteral("VersionedFileImage(\"/inbox/a.jpg\", scale: 1.0, version: \"e1\")"));
}

TEST(ThumbnailImages, ASourceCarriesAnyPathAndVersionIntactToTheDecoder)
{
    // Each odd part could be damaged in a URL: "#" starts a fragment, "?" a query, "%20" would
    // turn into a space and "/../" could be collapsed. The version carries a slash too, which must
    // not be taken for a separator.
    const QString path = QStringLiteral("/home/me/Ferien 2024/#1 ?x=%20 été/../a\\b.jpg");
    const QUrl source = thumbnailImageFor(path, 192, QStringLiteral("id/with?odd#chars"));
    ASSERT_EQ(source.scheme(), QStringLiteral("image"));
    // Qt turns the host of a URL into lower case, so this comparison also requires the provider's
    // name to be in lower case.
    ASSERT_EQ(source.host(), QLatin1String(kThumbnailProviderName));
    // The image loader hands the provider what follows "image://name/".
    const QString id = source.toString().mid(QStringLiteral("image://%1/")
                                                 .arg(QLatin1String(kThumbnailProviderName))
                                                 .size());
    const auto request = parseThumbnailId(id);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, path);
    EXPECT_EQ(request->decodeWidth, 192);
    EXPECT_EQ(request->version, QStringLiteral("id/with?odd#chars"));

    // Malformed ids give no request instead of a partly filled one: a path part that cannot be
    // decoded, a width of zero, and text without separators.
    EXPECT_EQ(parseThumbnailId(QStringLiteral("192/v/p")), std::nullopt);
    EXPECT_EQ(parseThumbnailId(QStringLiteral("0/v/pL3g")), std::nullopt);
    EXPECT_EQ(parseThumbnailId(QStringLiteral("junk")), std::nullopt);
}

} // namespace
