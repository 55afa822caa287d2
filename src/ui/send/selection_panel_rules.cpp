/*
 * Works out from a panel width, a file count and a page count how many thumbnails, tiles or rows
 * to show.
 */
#include "ui/send/selection_panel_rules.h"

#include <algorithm>
#include <cmath>

namespace zarvelo::ui {

CollapsedStrip collapsedStrip(qreal width, int fileCount)
{
    // Each thumbnail takes 32 px and 8 px of gap, except the last one.
    const int fits = int(std::floor((width + 8) / 40));
    if (fits <= 0 || fileCount <= 0)
        return {};
    // The marker takes one place: 192 px fits 5, so 8 files give 4 thumbnails and 4 more.
    if (fileCount > fits)
        return {fits - 1, true, fileCount - (fits - 1)};
    return {fileCount, false, 0};
}

SelectionGrid selectionGrid(qreal width, int fileCount, int pages)
{
    const qreal w = width > 0 ? width : 500;
    const int perRow = std::max(1, int(std::floor(w / 124)));
    // 500 px gives 4 tiles of 125 px; two pages show at most 16.
    return {perRow, w / perRow, std::clamp(perRow * 2 * std::max(pages, 1), 0,
                                          std::max(fileCount, 0))};
}

int selectionListShown(int fileCount, int pages)
{
    return std::clamp(5 * std::max(pages, 1), 0, std::max(fileCount, 0));
}

} // namespace zarvelo::ui
