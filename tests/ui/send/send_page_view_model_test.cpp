/*
 * Tests the device type filter of the send page while its settings are written late. SendPage
 * feeds the view model from plain notifiers and records each requested write without applying it.
 * The test calls storeMask to play the moment when a write reaches the settings, so it can check
 * what the open menu shows in between and what it falls back to once closed.
 */
#include "ui/send/send_page_view_model.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using core::DeviceType;

namespace {

// The send page on plain notifiers; the settings write of the filter is recorded and
// lands in the settings only when the test says so, as a slow settings file would.
struct SendPage
{
    std::shared_ptr<core::Notifier<QList<core::CrossFile>>> selection =
        std::make_shared<core::Notifier<QList<core::CrossFile>>>();
    std::shared_ptr<core::Notifier<core::NearbyDevicesState>> nearby =
        std::make_shared<core::Notifier<core::NearbyDevicesState>>();
    std::shared_ptr<core::Notifier<std::vector<core::FavoriteDevice>>> favorites =
        std::make_shared<core::Notifier<std::vector<core::FavoriteDevice>>>();
    std::shared_ptr<core::Notifier<core::SettingsState>> settings =
        std::make_shared<core::Notifier<core::SettingsState>>();
    std::shared_ptr<core::Notifier<ui::SendSessionMap>> sessions =
        std::make_shared<core::Notifier<ui::SendSessionMap>>();
    std::shared_ptr<core::Notifier<ui::TransferProgressMap>> progress =
        std::make_shared<core::Notifier<ui::TransferProgressMap>>();
    // One entry per requested write, in call order, holding the full list of hidden types and not
    // just the change.
    std::vector<std::vector<DeviceType>> writes;
    // Declared last and so destroyed first, while the notifiers it watches and the list its action
    // writes to still exist.
    std::unique_ptr<ui::SendPageViewModel> page;

    SendPage()
    {
        ui::SendPageSources sources;
        sources.selection = ui::watchedOf<QList<core::CrossFile>>(selection);
        sources.nearby = ui::watchedOf<core::NearbyDevicesState>(nearby);
        sources.favorites = ui::watchedOf<std::vector<core::FavoriteDevice>>(favorites);
        sources.settings = ui::watchedOf<core::SettingsState>(settings);
        sources.sessions = ui::watchedOf<ui::SendSessionMap>(sessions);
        sources.progress = ui::watchedOf<ui::TransferProgressMap>(progress);
        ui::SendPageActions actions;
        // The action keeps a pointer to this fixture, so a SendPage has to stay where it was
        // built.
        actions.setHideDeviceTypes = [this](std::vector<DeviceType> types) -> QCoro::Task<void> {
            writes.push_back(std::move(types));
            co_return;
        };
        actions.nowMillis = [] { return qint64(0); };
        page = std::make_unique<ui::SendPageViewModel>(std::move(sources), std::move(actions), nullptr);
        page->refreshNow();
    }

    // Starts from a copy of the current settings so that only the mask changes. The test runs no
    // event loop, so the page is refreshed by hand before its getters are read.
    void storeMask(qint64 mask)
    {
        core::SettingsState next = settings->state();
        next.hideDeviceTypes = mask;
        settings->setState(next);
        page->refreshNow();
    }
};

// The order matches the index that toggleHiddenType takes: 0 is android and 1 is ios.
QVariantList flags(bool android, bool ios, bool mac, bool windows)
{
    return {android, ios, mac, windows};
}

} // namespace

TEST(SendPageFilter, TwoQuickTogglesBothCountBeforeTheSettingsAreWritten)
{
    SendPage send;
    // linux has no entry among the four flags, so it shows only in the writes, where each toggle
    // must carry it along.
    send.storeMask(1 << int(DeviceType::linux));
    send.page->openFilterMenu();

    send.page->toggleHiddenType(0);
    EXPECT_EQ(send.page->filterHidden(), flags(true, false, false, false)) << "the entry redraws at once";
    send.page->toggleHiddenType(1);
    EXPECT_EQ(send.page->filterHidden(), flags(true, true, false, false));
    ASSERT_EQ(send.writes.size(), 2u);
    EXPECT_EQ(send.writes[0], (std::vector<DeviceType>{DeviceType::android, DeviceType::linux}));
    EXPECT_EQ(send.writes[1],
              (std::vector<DeviceType>{DeviceType::android, DeviceType::ios, DeviceType::linux}))
        << "the second toggle builds on the first, not on the stored mask";

    // The stored mask now holds linux and android but not ios. Reading it back into the open menu
    // would drop the second toggle.
    send.storeMask(send.settings->state().hideDeviceTypes | (1 << int(DeviceType::android)));
    EXPECT_EQ(send.page->filterHidden(), flags(true, true, false, false))
        << "a late write of the first toggle does not undo the second in the open menu";
    // The menu holds android, ios and linux, so switching android off leaves ios and linux.
    // Working from the stored mask would have lost ios.
    send.page->toggleHiddenType(0);
    EXPECT_EQ(send.writes.back(), (std::vector<DeviceType>{DeviceType::ios, DeviceType::linux}));

    // Of the three writes only the first was played into the settings, so after closing android is
    // hidden and ios is not.
    send.page->closeFilterMenu();
    EXPECT_EQ(send.page->filterHidden(), flags(true, false, false, false))
        << "closed, the menu shows what is stored";
    send.storeMask((1 << int(DeviceType::linux)) | (1 << int(DeviceType::ios)));
    EXPECT_EQ(send.page->filterHidden(), flags(false, true, false, false));
}
