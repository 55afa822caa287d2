#include "ui/qt_display_source.h"

#include <QGuiApplication>
#include <QScreen>

namespace zarvelo::ui {
namespace {

core::DisplayInfo describe(const QScreen &screen)
{
    return {QRectF(screen.geometry()), QRectF(screen.availableGeometry())};
}

} // namespace

QList<core::DisplayInfo> QtDisplaySource::displays() const
{
    QList<core::DisplayInfo> result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.append(describe(*screen));
    return result;
}

core::DisplayInfo QtDisplaySource::primaryDisplay() const
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return describe(*screen);
    // No screen at all yet: let the window have its usual size.
    return {QRectF(QPointF(0, 0), core::kDefaultWindowSize), std::nullopt};
}

} // namespace zarvelo::ui
