// Building the inbox page from a history of 10,000 received files, and applying one new
// file to it (the change every finished upload makes), on the real view model. Run inside
// the sandbox:
//   bash scripts/sandbox.sh build/release/bench/inbox_model_bench

#include "core/key_value_store.h"
#include "core/persistence_service.h"
#include "core/state_container.h"
#include "i18n/catalogue_locale_port.h"
#include "i18n/current_texts.h"
#include "protocol/receive/receive_history_notifier.h"
#include "ui/inbox/inbox_view_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace zarvelo;

namespace {

constexpr int kEntries = 10000;
constexpr int kSenders = 12;

// Entries run from newest to oldest, each one second older than the one before, which is why main
// puts its new entry at the front.
std::vector<core::HistoryEntry> makeHistory(int count)
{
    std::vector<core::HistoryEntry> entries;
    entries.reserve(std::size_t(count));
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        core::HistoryEntry entry;
        // The number in hexadecimal, filled up to 32 digits: 255 becomes thirty zeros and ff. Ids
        // are therefore unique within one call, but repeat from call to call.
        entry.id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        entry.fileName = QStringLiteral("IMG_%1.jpg").arg(i);
        entry.fileType = core::FileType::image;
        entry.fileSize = 1000 + i;
        entry.timestamp = start.addSecs(-i);
        // Entries 0, 7, 14 and so on have no fingerprint. The others share one per sender, from
        // the same remainder as the alias: entry 13 gives 1, so 39 times the letter a and then 1,
        // with the alias Sender 1.
        if (i % 7 != 0)
            entry.fingerprint = QStringLiteral("%1").arg(i % kSenders, 40, 16, QLatin1Char('a'));
        entry.alias = QStringLiteral("Sender %1").arg(i % kSenders);
        entry.unread = i % 3 == 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    // The sandbox has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    core::StateContainer container;
    container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<i18n::CatalogueLocalePort>(i18n::localeSettingsInstance())));
    // Supplied before the container is first read below. The store is in memory, so no settings of
    // the user are touched.
    container.supply(core::persistenceProvider,
                     std::make_shared<core::PersistenceService>(
                         std::make_shared<core::MemoryKeyValueStore>(), folder.path()));
    auto &history = container.read(protocol::receiveHistoryProvider);
    auto entries = makeHistory(kEntries);
    // The state is set before the page exists, so its constructor meets the full list and the
    // build time covers all entries.
    history.setState(entries);

    QElapsedTimer timer;
    timer.start();
    ui::InboxViewModel page(container, {});
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;
    const auto *model = static_cast<QAbstractItemModel *>(page.entries());
    // Read after the build time is taken, so that counting rows is not part of it.
    const int builtRows = model->rowCount();

    // Rows are laid out as they are shown: read the texts of one screenful too.
    timer.restart();
    for (int row = 0; row < 20; ++row)
        model->data(model->index(row, 0), ui::InboxEntryModel::SubtitleRole);
    const double firstScreenMs = double(timer.nsecsElapsed()) / 1e6;

    auto added = makeHistory(1);
    // makeHistory(1) gives the same id as the first entry already in the list, so the new one
    // needs an id of its own.
    added[0].id = QStringLiteral("new");
    entries.insert(entries.begin(), added[0]);
    // Restarted after the insert, so preparing the list is not measured, only setState and what
    // the page does within that call. The row count printed beside the time shows whether the page
    // has taken the entry by then.
    timer.restart();
    history.setState(entries);
    const double changeMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("inbox model, %d entries, %d senders\n", kEntries, kSenders);
    std::printf("  build:               %8.2f ms (rows %d)\n", buildMs, builtRows);
    std::printf("  first 20 subtitles:  %8.2f ms\n", firstScreenMs);
    std::printf("  one new entry:       %8.2f ms (rows %d)\n", changeMs, model->rowCount());
    return 0;
}
