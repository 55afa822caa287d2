#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zarvelo::ui {

inline constexpr int kWelcomePageCount = 3;
// One page takes this share of the content column, so the neighbours peek in at the sides.
inline constexpr qreal kWelcomePageShare = 0.88;
inline constexpr int kWelcomePageAnimationMillis = 700;

// The share of the window that one page of the strip takes: 0.88 of the content column,
// 0.88 for a window of no width, never outside 0..1.
qreal welcomeViewportFraction(qreal contentWidth, qreal windowWidth);

// A page controller is made again only for a change of the fraction that shows.
bool welcomeFractionChanged(std::optional<qreal> applied, qreal next);

// The width the card's texts are laid out at: the page less the card's margins and padding.
qreal welcomeCardTextWidth(qreal contentWidth);

// The height of one laid-out text: (text, width, title style or not) -> height.
using TextMeasurer = std::function<qreal(const QString &text, qreal width, bool title)>;

struct WelcomeFeatureText
{
    QString title;
    QString description;
};

// The height of one card with texts of the given heights.
qreal welcomeCardHeight(qreal titleHeight, qreal descriptionHeight);
// The strip is as high as its tallest card, rounded up, so that no text is ever cut and
// the pages do not change height as they move.
int welcomeStripHeight(qreal contentWidth, const std::vector<WelcomeFeatureText> &features,
                       const TextMeasurer &measure);

// The bottom button: one line of its text plus 32, at least 48.
qreal welcomeButtonHeight(qreal lineHeight);

// What a wheel or touchpad turn does on the welcome pages.
struct WheelPaging
{
    // The pages take the event (the outer view does not scroll).
    bool claim = false;
    // The page to move to, when there is one in range.
    std::optional<int> target;
    bool operator==(const WheelPaging &) const = default;
};

struct WheelInput
{
    qreal dx = 0;
    qreal dy = 0;
    int currentPage = 0;
    int pageCount = kWelcomePageCount;
    bool pointerOverPages = false;
    // The outer view's largest offset is above 0.
    bool outerCanScroll = false;
    bool pageAnimating = false;
};

WheelPaging welcomeWheelPaging(const WheelInput &input);

// Whether a move to `target` may start now.
bool welcomeCanGoToPage(bool pageAnimating, bool attached, int pageCount, int target,
                        int currentPage);

} // namespace zarvelo::ui
