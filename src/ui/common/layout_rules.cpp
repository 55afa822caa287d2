/*
 * Works out the window-size rules and the badge text as free functions, which LayoutRules passes
 * on to QML.
 */
#include "ui/common/layout_rules.h"

#include <algorithm>
#include <cmath>

namespace zarvelo::ui {

namespace {

std::optional<qreal> finite(std::optional<qreal> value)
{
    // Infinity and NaN become "no value", so callers handle one unknown case.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

} // namespace

bool isCompactWidth(std::optional<qreal> windowWidth)
{
    windowWidth = finite(windowWidth);
    return windowWidth && *windowWidth < kCompactBelowWidth;
}

ContentColumnMetrics contentColumn(std::optional<qreal> width, qreal paddingStart,
                                   qreal paddingEnd)
{
    width = finite(width);
    const qreal usable =
        width ? std::max<qreal>(0, *width - paddingStart - paddingEnd) : kContentColumnMaxWidth;
    // At a width of 800 with paddings of 20, 760 is usable: the content takes 500, each side gets
    // 130, and both insets come to 150.
    const qreal content = std::min(usable, kContentColumnMaxWidth);
    const qreal side = (usable - content) / 2;
    return {content, paddingStart + side, paddingEnd + side};
}

QString navigationBadgeLabel(int count)
{
    if (count < 1)
        return {};
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

bool LayoutRules::isCompact(qreal windowWidth) const
{
    return isCompactWidth(windowWidth);
}

QVariantMap LayoutRules::contentColumn(qreal width, qreal paddingStart, qreal paddingEnd) const
{
    // The ui:: prefix is needed because the member of the same name hides the free function.
    const ContentColumnMetrics metrics = ui::contentColumn(width, paddingStart, paddingEnd);
    return {{QStringLiteral("width"), metrics.width},
            {QStringLiteral("start"), metrics.startInset},
            {QStringLiteral("end"), metrics.endInset}};
}

} // namespace zarvelo::ui
