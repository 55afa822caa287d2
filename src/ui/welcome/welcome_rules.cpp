/*
 * Holds the layout arithmetic and paging decisions of the welcome pages as free functions that
 * keep no state. Widths go from the content column to the page to the card's text, and the strip
 * height follows from texts measured at that width. The two paging functions decide whether a
 * wheel turn or a move request may change the page.
 */
#include "ui/welcome/welcome_rules.h"

#include <algorithm>
#include <cmath>

namespace zarvelo::ui {

qreal welcomeViewportFraction(qreal contentWidth, qreal windowWidth)
{
    const qreal fraction =
        windowWidth == 0 ? kWelcomePageShare : kWelcomePageShare * contentWidth / windowWidth;
    // Tested before the clamp, because std::clamp lets NaN through.
    if (!std::isfinite(fraction))
        return kWelcomePageShare;
    return std::clamp<qreal>(fraction, 0, 1);
}

bool welcomeFractionChanged(std::optional<qreal> applied, qreal next)
{
    return !applied || std::abs(*applied - next) >= 0.0001;
}

qreal welcomeCardTextWidth(qreal contentWidth)
{
    // A column 400 wide gives a page of 352, 340 inside the margins and 292 for the text; one 50
    // wide would end at -16 and gives 0.
    const qreal page = kWelcomePageShare * contentWidth;
    const qreal inMargins = std::max<qreal>(0, page - 12);
    return std::max<qreal>(0, inMargins - 48);
}

qreal welcomeCardHeight(qreal titleHeight, qreal descriptionHeight)
{
    // Margins 12 + 36, padding 24 + 20, the icon tile 56 with 16 below it, 12 between the
    // title and its description.
    return 48 + 44 + 56 + 16 + titleHeight + 12 + descriptionHeight;
}

int welcomeStripHeight(qreal contentWidth, const std::vector<WelcomeFeatureText> &features,
                       const TextMeasurer &measure)
{
    const qreal width = welcomeCardTextWidth(contentWidth);
    // Without features the height stays 0.
    qreal tallest = 0;
    for (const WelcomeFeatureText &feature : features) {
        tallest = std::max(tallest, welcomeCardHeight(measure(feature.title, width, true),
                                                      measure(feature.description, width, false)));
    }
    return int(std::ceil(tallest));
}

qreal welcomeButtonHeight(qreal lineHeight)
{
    return std::max<qreal>(48, lineHeight + 32);
}

WheelPaging welcomeWheelPaging(const WheelInput &in)
{
    if (!in.pointerOverPages && in.outerCanScroll)
        return {};
    // The axis with the larger movement wins, the vertical one on a tie: dx 3 with dy -10 gives
    // -10, one page back.
    const qreal delta = std::abs(in.dx) > std::abs(in.dy) ? in.dx : in.dy;
    if (delta == 0)
        return {};
    const int target = delta > 0 ? in.currentPage + 1 : in.currentPage - 1;
    const bool inRange = target >= 0 && target < in.pageCount;
    // Past either end a turn is left to the outer view, but while a page move runs it is still
    // claimed, without a target, so the outer view stays put.
    if (!inRange && !in.pageAnimating)
        return {};
    WheelPaging out;
    out.claim = true;
    if (inRange)
        out.target = target;
    return out;
}

bool welcomeCanGoToPage(bool pageAnimating, bool attached, int pageCount, int target,
                        int currentPage)
{
    return !pageAnimating && attached && target >= 0 && target < pageCount && target != currentPage;
}

} // namespace zarvelo::ui
