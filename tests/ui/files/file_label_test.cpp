/*
 * Checks three small decisions behind a file's tile: the word shown in place of a picture, whether
 * a picture is shown at all, and the pixel width at which it is decoded. All are pure functions,
 * tested mostly at the edges of their ranges.
 */
#include "ui/files/file_label.h"

#include <gtest/gtest.h>

using namespace zarvelo::ui::files;

namespace {

TEST(FileLabel, ShowsTheExtensionOnlyWhenItIsThreeToTenCharactersLong)
{
    struct Case
    {
        // No name and an empty name are separate cases that must give the same label.
        std::optional<QString> name;
        const char *label;
    };
    const QString fallback = QStringLiteral("FILE");
    // The length limits are tested from both sides: "7z" with two letters is too short, ten
    // letters still fit and eleven do not. A name whose only dot comes first has no extension, so
    // ".gitignore" gets the fallback although nine letters would fit, while in "..hidden" the
    // second dot counts.
    for (const Case &c : {
             Case{QStringLiteral("report.pdf"), "PDF"},
             Case{QStringLiteral("notes.markdown"), "MARKDOWN"},
             Case{QStringLiteral("movie.MP4"), "MP4"},
             Case{QStringLiteral("a.c"), "FILE"},
             Case{QStringLiteral("archive.7z"), "FILE"},
             Case{QStringLiteral("x.abcdefghij"), "ABCDEFGHIJ"},
             Case{QStringLiteral("x.abcdefghijk"), "FILE"},
             Case{QStringLiteral("README"), "FILE"},
             Case{QStringLiteral(".gitignore"), "FILE"},
             Case{QStringLiteral("..hidden"), "HIDDEN"},
             // The extension of the last segment only, not of a dotted folder.
             Case{QStringLiteral("/home/me/v1.2024/Makefile"), "FILE"},
             Case{QStringLiteral("/home/me/photo.jpeg"), "JPEG"},
             Case{std::nullopt, "FILE"},
             Case{QString(), "FILE"},
         }) {
        EXPECT_EQ(extensionLabel(c.name, fallback), QLatin1String(c.label))
            << c.name.value_or("(none)").toStdString();
    }
    // The fallback is the catalogue's word, shown in capitals whatever the language.
    EXPECT_EQ(extensionLabel(QStringLiteral("a.c"), QStringLiteral("Datei")), "DATEI");
}

// Setting, path and type must all agree; each refusal below breaks just one of them. An empty path
// counts as missing.
TEST(FileLabel, PreviewsOnlyImagesWithAPathWhileTheSettingIsOn)
{
    const QString photo = QStringLiteral("/tmp/beach.jpg");
    EXPECT_TRUE(showsPreview(true, photo, "image"));
    EXPECT_FALSE(showsPreview(false, photo, "image"));
    EXPECT_FALSE(showsPreview(true, std::nullopt, "image"));
    EXPECT_FALSE(showsPreview(true, QString(), "image"));
    EXPECT_FALSE(showsPreview(true, QStringLiteral("/tmp/clip.mp4"), "video"));
}

TEST(FileLabel, PreviewsDecodeAtTheirShownWidthInDevicePixels)
{
    // A 40 px thumbnail is decoded at least 128 px wide; a tile at 200.
    EXPECT_EQ(thumbnailDecodeWidth(40, 1.5), 192);
    EXPECT_EQ(thumbnailDecodeWidth(40, 1), 128);
    EXPECT_EQ(thumbnailDecodeWidth(300, 1), 300);
    EXPECT_EQ(thumbnailCacheWidth(kGridTileDecodeSize, 1.5), 300);
    EXPECT_EQ(thumbnailCacheWidth(100, 1.25), 125);
    // Fractions are rounded up: 101 × 1.25 is 126.25 and becomes 127, so the picture is not
    // decoded narrower than it is shown.
    EXPECT_EQ(thumbnailCacheWidth(101, 1.25), 127);
    // A ratio that is not a number leaves the width unscaled.
    EXPECT_EQ(thumbnailCacheWidth(128, std::nan("")), 128);
}

} // namespace
