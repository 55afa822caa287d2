#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

class QQmlEngine;

namespace zarvelo::ui::files {

// The file views' rules for QML, as the singleton "FileViews": labels, whether a preview
// shows, decode widths and preview sources. Stateless; texts are passed in so that a
// binding re-evaluates when the language changes.
class FileViewsObject final : public QObject
{
    Q_OBJECT

public:
    explicit FileViewsObject(QObject *parent = nullptr);

    // `path` is undefined, null or a text; `fallback` the catalogue's "FILE".
    Q_INVOKABLE QString extensionLabel(const QVariant &nameOrPath, const QString &fallback) const;
    Q_INVOKABLE bool showsPreview(bool filePreviews, const QVariant &path,
                                  const QString &fileType) const;
    Q_INVOKABLE int cacheWidth(qreal logicalSize, qreal devicePixelRatio) const;
    // The square thumbnail's decode width (at least 128 logical px).
    Q_INVOKABLE int thumbnailDecodeWidth(qreal logicalSize, qreal devicePixelRatio) const;
    // An empty version (or undefined) gives the plain image of the file.
    Q_INVOKABLE QUrl imageSource(const QString &path, int decodeWidth,
                                 const QVariant &version) const;
};

// Registers the singleton and gives `engine` the preview decoder (once per engine).
void registerFileViews(QQmlEngine &engine);

} // namespace zarvelo::ui::files
