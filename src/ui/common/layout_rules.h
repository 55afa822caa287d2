#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zarvelo::ui {

// Windows narrower than this use the compact layout (bottom bar with three tabs).
inline constexpr qreal kCompactBelowWidth = 700;
inline constexpr qreal kContentColumnMaxWidth = 500;
// The room a list keeps below its last row for the floating button (56 px and 16 px on
// either side), so the last row's own buttons can be scrolled clear of it.
inline constexpr qreal kFloatingButtonRoom = 88;

// Compact below 700 px of window width; an unknown width counts as wide.
bool isCompactWidth(std::optional<qreal> windowWidth);

// A page's centred content column: its width and the insets on either side.
struct ContentColumnMetrics
{
    qreal width = 0;
    qreal startInset = 0;
    qreal endInset = 0;
    bool operator==(const ContentColumnMetrics &) const = default;
};

// An unknown (unbounded, not a number) width counts as 500 of usable space.
ContentColumnMetrics contentColumn(std::optional<qreal> width, qreal paddingStart,
                                   qreal paddingEnd);

// The unread badge's label: empty (no badge) below 1, the count up to 99, else "99+".
QString navigationBadgeLabel(int count);

// The rules above as the views call them.
class LayoutRules final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qreal floatingButtonRoom READ floatingButtonRoom CONSTANT)

public:
    using QObject::QObject;

    qreal floatingButtonRoom() const { return kFloatingButtonRoom; }

    Q_INVOKABLE bool isCompact(qreal windowWidth) const;
    // {width, start, end}
    Q_INVOKABLE QVariantMap contentColumn(qreal width, qreal paddingStart,
                                          qreal paddingEnd) const;
    Q_INVOKABLE QString badgeLabel(int count) const { return navigationBadgeLabel(count); }
};

} // namespace zarvelo::ui
