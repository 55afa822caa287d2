/*
 * Checks the layout arithmetic of the selection panel with tables of widths and file counts: the
 * collapsed strip, the grid and the paged list.
 */
#include "ui/send/selection_panel_rules.h"

#include <gtest/gtest.h>

using namespace zarvelo::ui;

TEST(SelectionPanel, TheCollapsedStripShowsWhatFitsAndAMarkerForTheRest)
{
    struct Case
    {
        qreal width;
        int files;
        CollapsedStrip strip;
    };
    // A strip reads as files shown, whether there is a marker, and files left over. At width 200
    // five places fit: five files fill them, but with six the marker takes a place, leaving 4
    // shown and 2 behind it. At width 32 the only place goes to the marker unless there is just
    // one file.
    const Case cases[] = {
        {200, 10, {4, true, 6}}, {200, 5, {5, false, 0}}, {200, 6, {4, true, 2}},
        {31, 3, {0, false, 0}},  {32, 3, {0, true, 3}},   {32, 1, {1, false, 0}},
        {400, 0, {0, false, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(collapsedStrip(c.width, c.files), c.strip) << c.width << " " << c.files;
}

TEST(SelectionPanel, GridAndListShowTwoRowsOrFiveRowsPerPage)
{
    struct Case
    {
        qreal width;
        int files;
        int pages;
        SelectionGrid grid;
    };
    // A grid reads as columns, cell width and files shown. Width 500 gives 4 columns of 125, and
    // two rows per page make 8, then 16. Width 0 gives the same result as 500, and three files cap
    // the four places at width 248.
    const Case cases[] = {
        {500, 30, 1, {4, 125, 8}},  {500, 30, 2, {4, 125, 16}}, {0, 30, 1, {4, 125, 8}},
        {100, 30, 1, {1, 100, 2}},  {248, 3, 1, {2, 124, 3}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectionGrid(c.width, c.files, c.pages), c.grid) << c.width << " " << c.pages;

    // 12 files in the list: 5, then 10, then all 12.
    EXPECT_EQ(selectionListShown(12, 1), 5);
    EXPECT_EQ(selectionListShown(12, 2), 10);
    EXPECT_EQ(selectionListShown(12, 3), 12);
    EXPECT_EQ(selectionListShown(0, 1), 0);
}
