#include "ui/files/picked_file.h"

#include <gtest/gtest.h>

using zarvelo::core::CrossFile;
using zarvelo::ui::files::isSamePickedFile;

namespace {

TEST(PickedFile, TwoFilesAreTheSameWhenTheirPathsAreTheSameText)
{
    const auto at = [](std::optional<QString> path) {
        return CrossFile{}.withName(QStringLiteral("a.jpg")).withPath(std::move(path));
    };
    EXPECT_TRUE(isSamePickedFile(at(QStringLiteral("/p/a.jpg")), at(QStringLiteral("/p/a.jpg"))));
    EXPECT_FALSE(isSamePickedFile(at(QStringLiteral("/p/a.jpg")), at(QStringLiteral("/q/a.jpg"))));
    // Paths are not normalised: another spelling is another file.
    EXPECT_FALSE(isSamePickedFile(at(QStringLiteral("/p/a.jpg")), at(QStringLiteral("/p//a.jpg"))));
    // A missing path counts as the empty one.
    EXPECT_TRUE(isSamePickedFile(at(std::nullopt), at(QString())));
    EXPECT_FALSE(isSamePickedFile(at(std::nullopt), at(QStringLiteral("/p/a.jpg"))));
}

} // namespace
