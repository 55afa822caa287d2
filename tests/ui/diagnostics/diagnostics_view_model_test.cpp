/*
 * Drives the diagnostics view model with a real state container, a memory store and fixed platform
 * answers, and checks what reaches the clipboard. Stored values and provider states flow through
 * the model into the copied blocks, and log entries go from the provider to the model and back
 * when the log is cleared. The page fixture owns the container and the clipboard text, so it is
 * declared before the model and outlives it.
 */
#include "core/settings_fakes.h"
#include "ui/diagnostics/diagnostics_view_model.h"

#include "core/core_providers.h"
#include "core/key_value_store.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "core/state_container.h"
#include "ui/common/navigator.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;

namespace {

struct Page
{
    core::StateContainer container;
    QString clipboard;

    Page()
    {
        container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<zarvelo::test::RecordingLocalePort>()));
        // The alias and port stored here are what the tests expect back as the device name and the
        // port, both in their own blocks and in the settings dump.
        container.supply(core::persistenceProvider,
                         std::make_shared<core::PersistenceService>(
                             std::make_shared<core::MemoryKeyValueStore>(
                                 core::StoreValue::parse(R"({"alias":"Desk","port":5000})")),
                             QStringLiteral("/tmp/inbox")));
    }

    // With no displays given, the model has to fall back to the window metrics text.
    std::unique_ptr<DiagnosticsViewModel> make(std::vector<DisplayInfo> displays = {})
    {
        DiagnosticsPlatform platform;
        platform.programPath = [] { return QStringLiteral("/opt/zarvelo/zarvelo"); };
        platform.osInfo = [] { return OsInfo{"Debian GNU/Linux 12", "linux 6.1.0", "en_GB"}; };
        platform.deviceInfo = [] { return QVariantMap(); };
        platform.displays = [displays] { return displays; };
        platform.windowMetrics = [] { return QStringLiteral("size: 1000x720"); };
        // Captures the fixture itself, so the page must neither move nor go away while a model
        // made from it is in use.
        platform.setClipboard = [this](const QString &text) { clipboard = text; };
        // The reset steps are left empty; no test here starts a reset.
        return std::make_unique<DiagnosticsViewModel>(container, std::move(platform), ResetSteps{},
                                                      nullptr);
    }
};

TEST(DiagnosticsViewModel, TheCopiedInformationHoldsTheEightBlocksInPageOrder)
{
    Page page;
    auto model = page.make();
    model->copyDiagnostics();
    // Splitting at empty lines works because a block uses single line breaks inside: the three OS
    // lines stay together in one block.
    const QStringList blocks = page.clipboard.split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 8) << page.clipboard.toStdString();
    EXPECT_EQ(blocks[0], QStringLiteral("Device name\nDesk"));
    // No network state has been set yet, so the address block shows its placeholder.
    EXPECT_EQ(blocks[1], QStringLiteral("IP\n-"));
    EXPECT_EQ(blocks[2], QStringLiteral("Port\n5000"));
    EXPECT_EQ(blocks[3], QStringLiteral("OS\nDebian GNU/Linux 12\nlinux 6.1.0\nen_GB"));
    EXPECT_EQ(blocks[4], QStringLiteral("Command line\n/opt/zarvelo/zarvelo"));
    EXPECT_EQ(blocks[5], QStringLiteral("System info\n-"));
    EXPECT_EQ(blocks[6], QStringLiteral("Displays\nsize: 1000x720"));
    // Only the start is compared; the remaining fields are defaults that this test does not depend
    // on.
    EXPECT_TRUE(blocks[7].startsWith(QStringLiteral("Settings\n{deviceName: Desk, port: 5000")));

    // The state changes after the model was made, so the second copy must use the current
    // addresses and not those from its creation.
    page.container.read(core::networkStateProvider).setState({{"192.168.1.4", "10.0.0.2"}, true});
    model->copyDiagnostics();
    // The empty line at the end of the expected text shows that the block stops after the second
    // address.
    EXPECT_TRUE(page.clipboard.contains(QStringLiteral("IP\n192.168.1.4\n10.0.0.2\n\n")));
}

TEST(DiagnosticsViewModel, TheLogFollowsTheProviderAndClearEmptiesIt)
{
    Page page;
    auto model = page.make();
    EXPECT_TRUE(model->logEmpty());
    core::addNetworkLog(page.container, QStringLiteral("[Scan] Quick scan failed: timeout"));
    ASSERT_EQ(model->logLines().size(), 1);
    model->copyNetworkLog();
    // The entry gets the current time as its prefix, which the test cannot know, so only the
    // closing bracket and the message are compared.
    EXPECT_TRUE(page.clipboard.endsWith(QStringLiteral("] [Scan] Quick scan failed: timeout")));
    model->clearNetworkLog();
    EXPECT_TRUE(model->logEmpty());
    // Clearing has to empty the provider as well; otherwise the entries would only be gone from
    // this one model.
    EXPECT_TRUE(page.container.read(core::networkLogProvider).state().isEmpty());
}

} // namespace
