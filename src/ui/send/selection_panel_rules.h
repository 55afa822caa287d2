#pragma once

#include <QtGlobal>

namespace zarvelo::ui {

// The collapsed panel's strip of 32 px thumbnails: how many files it shows and whether
// a "+n more" marker stands for the rest.
struct CollapsedStrip
{
    int shownFiles = 0;
    bool marker = false;
    int moreCount = 0;
    bool operator==(const CollapsedStrip &) const = default;
};
CollapsedStrip collapsedStrip(qreal width, int fileCount);

// The expanded grid: tiles per row, their side, and how many tiles the pages show.
struct SelectionGrid
{
    int perRow = 1;
    qreal tileSize = 0;
    int shown = 0;
    bool operator==(const SelectionGrid &) const = default;
};
// `width` <= 0 stands for an unbounded grid.
SelectionGrid selectionGrid(qreal width, int fileCount, int pages);

// Rows of the expanded list: five per page.
int selectionListShown(int fileCount, int pages);

} // namespace zarvelo::ui
