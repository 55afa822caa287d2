/*
 * Passes QML calls on to the label and thumbnail functions, turning loosely typed QML values into
 * optionals first, and registers this object and the image provider with an engine.
 */
#include "ui/files/file_views_object.h"

#include "ui/files/file_label.h"
#include "ui/files/thumbnail_images.h"

#include <QQmlEngine>

namespace zarvelo::ui::files {

namespace {

// Undefined and null become no value, while an empty text stays a text.
std::optional<QString> optionalText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

FileViewsObject::FileViewsObject(QObject *parent)
    : QObject(parent)
{}

QString FileViewsObject::extensionLabel(const QVariant &nameOrPath, const QString &fallback) const
{
    // Without the qualifier the name would find this method and not the free function.
    return files::extensionLabel(optionalText(nameOrPath), fallback);
}

bool FileViewsObject::showsPreview(bool filePreviews, const QVariant &path,
                                   const QString &fileType) const
{
    return files::showsPreview(filePreviews, optionalText(path), fileType);
}

int FileViewsObject::cacheWidth(qreal logicalSize, qreal devicePixelRatio) const
{
    return thumbnailCacheWidth(logicalSize, devicePixelRatio);
}

int FileViewsObject::thumbnailDecodeWidth(qreal logicalSize, qreal devicePixelRatio) const
{
    return files::thumbnailDecodeWidth(logicalSize, devicePixelRatio);
}

QUrl FileViewsObject::imageSource(const QString &path, int decodeWidth,
                                  const QVariant &version) const
{
    const auto text = optionalText(version);
    // Undefined, null and "" all count as no version and so share one URL.
    return thumbnailImageFor(path, decodeWidth,
                             text && !text->isEmpty() ? text : std::nullopt);
}

void registerFileViews(QQmlEngine &engine)
{
    // QML types are registered for the whole process, so this runs once however many engines there
    // are.
    static const bool registered = [] {
        qmlRegisterSingletonType<FileViewsObject>(
            "Zarvelo", 1, 0, "FileViews",
            [](QQmlEngine *, QJSEngine *) -> QObject * { return new FileViewsObject; });
        return true;
    }();
    (void)registered;
    const QString name = QLatin1String(kThumbnailProviderName);
    // Providers belong to one engine, which takes ownership; one already installed is kept.
    if (!engine.imageProvider(name))
        engine.addImageProvider(name, new ThumbnailImageProvider);
}

} // namespace zarvelo::ui::files
