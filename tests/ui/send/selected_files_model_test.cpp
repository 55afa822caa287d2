/*
 * Checks that the model exposes only as many rows as its limit allows while count still reports
 * the whole selection. One model goes through growing, shrinking and replaced selections in
 * sequence, so each step relies on the limit and files left by the one before. Signal spies
 * confirm which rows are announced to a view.
 */
#include "ui/send/selected_files_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zarvelo;

namespace {

// Names carry their index, so row 15 must read f15.jpg.
QList<core::CrossFile> filesNamed(int count)
{
    QList<core::CrossFile> files;
    for (int i = 0; i < count; ++i) {
        core::CrossFile file;
        file.name = QStringLiteral("f%1.jpg").arg(i);
        file.path = QStringLiteral("/photos/") + file.name;
        file.fileType = core::FileType::image;
        files.append(file);
    }
    return files;
}

} // namespace

// A view repeats over the rows: only the rows it shows may exist, or 5,000 photos would
// each get a tile and a decoded preview.
TEST(SelectedFilesModel, OnlyTheShownFilesAreRowsAndMoreComeAtTheEnd)
{
    ui::SelectedFilesModel model;
    model.setFiles(filesNamed(5000));
    EXPECT_EQ(model.rowCount(), 5000) << "no limit lists everything";

    model.setLimit(8);
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_EQ(model.count(), 5000);
    EXPECT_FALSE(model.data(model.index(8), ui::SelectedFilesModel::NameRole).isValid());

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setLimit(16);
    ASSERT_EQ(inserted.size(), 1);
    // The arguments of rowsInserted and rowsRemoved are parent, first and last, with last
    // included. Growing from 8 to 16 therefore announces rows 8 to 15.
    EXPECT_EQ(inserted[0][1].toInt(), 8);
    EXPECT_EQ(inserted[0][2].toInt(), 15);
    EXPECT_EQ(model.data(model.index(15), ui::SelectedFilesModel::NameRole).toString(), "f15.jpg");

    model.setLimit(4);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 4);
    EXPECT_EQ(removed[0][2].toInt(), 15);
    // A reset would make a view rebuild the rows that stay, so changing the limit must use only
    // inserts and removals.
    EXPECT_EQ(reset.size(), 0);

    model.setFiles(filesNamed(2));
    EXPECT_EQ(model.rowCount(), 2) << "a limit above the selection lists it all";
    model.setLimit(10);
    EXPECT_EQ(inserted.size(), 1) << "no row comes when there is none to show";
    model.setFiles(filesNamed(30));
    EXPECT_EQ(model.rowCount(), 10) << "the limit outlives a new selection";
}
