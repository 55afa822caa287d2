/*
 * Feeds the inbox page from the receive history, the favourites, the settings and the running
 * session, and carries out what the user does there. Changes of state lead to rebuild(), which
 * works out groups, filter and rows afresh, or to rebuildSession(), which covers the session card.
 * Edits of the selection pass through selectionEdited(), so the rows, the page and the
 * selection-mode port stay in step. Longer actions are coroutines started by launch(), which
 * reports what they throw; after a suspension they consult m_alive before touching the object.
 */
#include "ui/inbox/inbox_view_model.h"

#include "core/core_providers.h"
#include "core/error_text.h"
#include "core/logger.h"
#include "core/persistence_service.h"
#include "core/settings_notifier.h"
#include "core/small_utils.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "i18n/current_texts.h"
#include "i18n/locale_settings.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/transfer/transfer_progress_notifier.h"
#include "ui/home/home_tab.h"
#include "ui/send/transfer_summary.h"

#include <QDateTime>
#include <QTimer>

namespace zarvelo::ui {

PendingSenderFilter &pendingSenderFilter()
{
    // Outlives any single view model, so a page opened later starts with the filter chosen
    // earlier. Access takes no lock.
    static PendingSenderFilter pending;
    return pending;
}

InboxViewModel::InboxViewModel(core::StateContainer &container, InboxViewPorts ports,
                               QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_ports(std::move(ports))
{
    // The callback captures its own handle to the service instead of this object, and asks for the
    // folder each time it is called rather than keeping a path.
    auto persistence = container.readShared(core::persistenceProvider);
    m_actions = std::make_unique<InboxActions>(
        container.read(protocol::receiveHistoryProvider),
        [persistence] { return persistence->defaultReceiveFolder(); }, m_ports.files);

    // A generic lambda, because the notifiers carry different state types. The value passed along
    // is ignored, since rebuild() reads the current states itself.
    const auto rebuildOn = [this](auto &notifier) {
        m_subscriptions.push_back(notifier.listen([this](const auto &) { rebuild(); }));
    };
    rebuildOn(container.read(protocol::receiveHistoryProvider));
    rebuildOn(container.read(discovery::favoriteDevicesProvider));
    rebuildOn(container.read(core::settingsProvider));
    m_subscriptions.push_back(container.read(core::serverStateProvider)
                                  .listen([this](const auto &) { rebuildSession(); }));
    m_subscriptions.push_back(container.read(protocol::transferProgressProvider)
                                  .listen([this](const auto &) { rebuildSession(); }));
    // Leaving the inbox tab ends selection mode, so it is not still on when the user comes back.
    m_subscriptions.push_back(container.read(homeTabProvider).listen([this](core::HomeTab tab) {
        if (tab != core::HomeTab::inbox)
            exitSelection();
    }));
    // Labels and dates depend on the language, so a new locale needs the same rebuild as new data.
    connect(&i18n::localeSettingsInstance(), &i18n::LocaleSettings::currentLocaleChanged, this,
            &InboxViewModel::rebuild);
    rebuild();
    rebuildSession();
}

// The flag is shared with running coroutines, which may resume after this object is gone and can
// then still read it.
InboxViewModel::~InboxViewModel()
{
    *m_alive = false;
}

// The steps depend on each other: the groups give the filter index, the index picks the rows, and
// the check of the selection comes last because it compares against the new rows. Applying rows
// may invalidate pointers obtained from visibleAt().
void InboxViewModel::rebuild()
{
    const auto &history = m_container.read(protocol::receiveHistoryProvider).state();
    const auto &settings = m_container.read(core::settingsProvider).state();
    const auto texts = i18n::currentTexts();
    const QStringList labels = texts->deviceTypeLabels();
    m_groups = buildSenderGroups(history, m_container.read(discovery::favoriteDevicesProvider).state(),
                                 core::platformDeviceType(),
                                 labels.value(int(core::DeviceType::thisDevice)));
    // May also change the remembered filter, so a rebuild is not a pure read of that shared state.
    m_senderIndex = resolveSenderIndex(pendingSenderFilter(), m_groups);
    m_passwordSet = settings.passwordHash.has_value();
    m_filePreviews = settings.filePreviews;

    std::vector<core::HistoryEntry> rows;
    for (int i : visibleEntryIndexes(history, m_groups, m_senderIndex))
        rows.push_back(history[std::size_t(i)]);
    InboxEntryModel::Context context;
    for (const auto &group : m_groups)
        context.senderNames.insert(group.fingerprint ? group.fingerprint->toLower() : QString(),
                                   group.name);
    // False for a lone group as well, since resolveSenderIndex() then returns 0. Rows therefore
    // leave out the sender's name when there is just one sender.
    context.allSenders = !(m_groups.size() >= 1 && m_senderIndex >= 0);
    context.languageTag = i18n::languageTag(i18n::currentLocale());
    context.receiveFolder = m_container.read(core::persistenceProvider).defaultReceiveFolder();
    m_entries.apply(std::move(rows), std::move(context));
    emit headerChanged();
    checkSelectionVisible();
}

void InboxViewModel::rebuildSession()
{
    const auto &server = m_container.read(core::serverStateProvider).state();
    std::optional<SessionCardSummary> next;
    if (server && server->session) {
        const auto &progress = m_container.read(protocol::transferProgressProvider).state();
        // Stays empty until progress exists for this session id; the summary then uses the offered
        // sizes instead.
        std::optional<core::TransferProgress> record;
        if (progress.contains(server->session->sessionId))
            record = progress.at(server->session->sessionId);
        next = summarizeReceiveSession(*server->session, record,
                                       m_container.read(discovery::favoriteDevicesProvider).state());
    }
    // Notifications that change nothing on the card end here, so the page is not told to update
    // for them.
    if (next == m_session)
        return;
    m_session = std::move(next);
    emit sessionChanged();
}

QVariantMap InboxViewModel::sessionSummary() const
{
    // An empty map tells the page that no session is running.
    if (!m_session)
        return {};
    TransferSummary summary;
    summary.direction = core::TransferDirection::receive;
    summary.totalBytes = m_session->totalBytes;
    summary.transferredBytes = m_session->transferredBytes;
    summary.confirmedBytes = m_session->transferredBytes;
    summary.fileCount = m_session->fileCount;
    summary.doneCount = m_session->doneCount;
    summary.sendingCount = m_session->sendingCount;
    summary.startTime = m_session->startTime;
    summary.currentFileName = m_session->currentFileName;
    return deviceCardSummary(summary, QDateTime::currentMSecsSinceEpoch());
}

QVariantList InboxViewModel::chips() const
{
    QVariantList chips;
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        const auto &group = m_groups[i];
        // A missing device type is passed as -1. With all senders shown, m_senderIndex is -1 and
        // no chip is marked as selected.
        chips.append(QVariantMap{
            {QStringLiteral("label"), senderChipLabel(group.name)},
            {QStringLiteral("deviceType"), group.deviceType ? int(*group.deviceType) : -1},
            {QStringLiteral("unread"), group.unreadCount},
            {QStringLiteral("selected"), int(i) == m_senderIndex},
        });
    }
    return chips;
}

QString InboxViewModel::allChipLabel() const
{
    const auto &texts = i18n::currentTexts()->inboxPage();
    return m_groups.empty() ? texts.empty() : texts.all();
}

// Looks in the whole history, not just the visible rows, and returns entries in the order they
// were chosen. Ids that have left the history are dropped, so the result can be shorter than the
// selection, or empty.
std::vector<core::HistoryEntry> InboxViewModel::selectedEntries() const
{
    const auto &history = m_container.read(protocol::receiveHistoryProvider).state();
    std::vector<core::HistoryEntry> entries;
    for (const QString &id : m_selection.ids())
        for (const auto &entry : history)
            if (entry.id == id) {
                entries.push_back(entry);
                break;
            }
    return entries;
}

// Unlike selectedEntries(), this follows the order of the rows, leaves out hidden entries and is
// empty outside selection mode.
std::vector<core::HistoryEntry> InboxViewModel::selectedVisibleEntries() const
{
    std::vector<core::HistoryEntry> entries;
    if (!m_selection.selecting())
        return entries;
    for (const auto &entry : m_entries.rows())
        if (m_selection.contains(entry.id))
            entries.push_back(entry);
    return entries;
}

// Returns null for an index out of range, which a late tap on a removed row can cause. The pointer
// leads into the model's rows, so it must not be kept across a rebuild or a suspension.
const core::HistoryEntry *InboxViewModel::visibleAt(int index) const
{
    const auto &rows = m_entries.rows();
    return index >= 0 && index < int(rows.size()) ? &rows[std::size_t(index)] : nullptr;
}

QStringList InboxViewModel::visibleIds() const
{
    QStringList ids;
    for (const auto &entry : m_entries.rows())
        ids.append(entry.id);
    return ids;
}

// Callers read selecting() before their change and pass it in, as that is how a flip of the mode
// is noticed. The port hears of flips alone, while the rows and the signal are updated for each
// edit.
void InboxViewModel::selectionEdited(bool wasSelecting)
{
    m_entries.setSelected(m_selection.ids());
    emit selectionChanged();
    if (wasSelecting != m_selection.selecting() && m_ports.setSelectionMode)
        m_ports.setSelectionMode(m_selection.selecting());
}

void InboxViewModel::checkSelectionVisible()
{
    // One hidden entry is enough to end the whole selection: with a and b chosen and b deleted, a
    // is deselected too.
    if (!m_selection.outsideOf(visibleIds()))
        return;
    // After the current frame, as the list settles; only if it still holds then.
    QTimer::singleShot(0, this, [this] {
        if (m_selection.outsideOf(visibleIds()))
            exitSelection();
    });
}

void InboxViewModel::selectSender(int index)
{
    // Done before the filter moves, because the new filter could hide chosen entries.
    if (m_selection.selecting())
        exitSelection();
    rememberSenderIndex(pendingSenderFilter(), m_groups, index);
    rebuild();
}

void InboxViewModel::enterSelection(const QString &id)
{
    const bool was = m_selection.selecting();
    // An empty id starts the mode with nothing chosen. Entering again discards an earlier choice.
    m_selection.enter(id.isEmpty() ? std::nullopt : std::optional(id));
    if (m_ports.closeToast)
        m_ports.closeToast();
    selectionEdited(was);
}

void InboxViewModel::exitSelection()
{
    const bool was = m_selection.selecting();
    // Does nothing when there is no selection, so callers can use it without checking and no
    // signal is sent in vain.
    if (m_selection.exit())
        selectionEdited(was);
}

void InboxViewModel::toggleEntry(int index)
{
    if (const auto *entry = visibleAt(index)) {
        const bool was = m_selection.selecting();
        m_selection.toggle(entry->id);
        selectionEdited(was);
    }
}

void InboxViewModel::addToSelection(int index)
{
    if (const auto *entry = visibleAt(index)) {
        const bool was = m_selection.selecting();
        m_selection.add(entry->id);
        selectionEdited(was);
    }
}

void InboxViewModel::selectAllVisible()
{
    const bool was = m_selection.selecting();
    m_selection.selectAll(visibleIds());
    selectionEdited(was);
}

void InboxViewModel::invertSelection()
{
    const bool was = m_selection.selecting();
    m_selection.invert(visibleIds());
    selectionEdited(was);
}

QList<QUrl> InboxViewModel::beginDrag(int index)
{
    const auto *found = visibleAt(index);
    if (!found)
        return {};
    // Copied, because selectionEdited() below runs outside handlers that could lead to new rows
    // and leave the pointer dangling.
    const core::HistoryEntry entry = *found;
    // Taken before the dragged entry joins. With a and b selected and c dragged, this holds a and
    // b, c is passed separately, and the selection ends as a, b, c.
    const auto selected = selectedVisibleEntries();
    if (m_selection.selecting() && !m_selection.contains(entry.id)) {
        const bool was = m_selection.selecting();
        m_selection.addDragged(entry.id);
        selectionEdited(was);
    }
    return inboxDragUrls(m_container.read(core::persistenceProvider).defaultReceiveFolder(), entry,
                         selected);
}

void InboxViewModel::onEntryTap(int index)
{
    launch(runEntryTap(index));
}

QCoro::Task<void> InboxViewModel::runEntryTap(int index)
{
    const auto *entry = visibleAt(index);
    if (!entry)
        co_return;
    // In selection mode a tap chooses or releases the entry instead of opening it.
    if (m_selection.selecting()) {
        toggleEntry(index);
        co_return;
    }
    auto opening = m_actions->openEntry(*entry);
    co_await std::move(opening);
}

void InboxViewModel::onEntryLongPress(int index)
{
    const auto *entry = visibleAt(index);
    if (!entry)
        return;
    if (m_selection.selecting()) {
        // A long press on a chosen entry leaves it chosen, whereas a tap would release it.
        if (!m_selection.contains(entry->id))
            addToSelection(index);
        return;
    }
    enterSelection(entry->id);
}

void InboxViewModel::markAllRead()
{
    launch(runMarkAllRead());
}

QCoro::Task<void> InboxViewModel::runMarkAllRead()
{
    // A lone group has index 0 but still means all entries. The flag is passed separately because
    // a missing fingerprint already stands for the group without a sender, so it could not also
    // stand for everyone.
    const bool all = m_senderIndex < 0 || m_groups.size() < 2;
    std::optional<QString> fingerprint;
    if (!all)
        fingerprint = m_groups[std::size_t(m_senderIndex)].fingerprint;
    auto marking = m_actions->markAllRead(all, fingerprint, activeUnreadCount(m_groups, m_senderIndex));
    co_await std::move(marking);
}

void InboxViewModel::saveEntry(int index)
{
    launch(runSaveEntry(index));
}

QCoro::Task<void> InboxViewModel::runSaveEntry(int index)
{
    if (const auto *entry = visibleAt(index)) {
        auto saving = m_actions->saveEntry(*entry);
        co_await std::move(saving);
    }
}

void InboxViewModel::shareEntry(int index)
{
    if (const auto *entry = visibleAt(index))
        m_actions->shareEntries({*entry});
}

void InboxViewModel::deleteEntry(int index)
{
    launch(runDeleteEntry(index));
}

QCoro::Task<void> InboxViewModel::runDeleteEntry(int index)
{
    if (const auto *entry = visibleAt(index)) {
        auto deleting = m_actions->deleteEntry(*entry);
        co_await std::move(deleting);
    }
}

void InboxViewModel::saveSelected()
{
    launch(runSaveSelected());
}

QCoro::Task<void> InboxViewModel::runSaveSelected()
{
    // Copied into the coroutine before it suspends; reading m_alive through a destroyed object
    // afterwards would be invalid.
    const auto alive = m_alive;
    auto entries = selectedEntries();
    if (entries.empty()) {
        exitSelection();
        co_return;
    }
    try {
        auto saving = m_actions->saveSelected(std::move(entries));
        const SelectionOutcome outcome = co_await std::move(saving);
        // With any other outcome the selection stays, so the user can go on from the same choice.
        if (*alive && outcome == SelectionOutcome::finished)
            exitSelection();
    } catch (...) {
        // A failure ends the selection as well. It is caught here rather than in launch(), which
        // would report it but leave the selection in place.
        if (*alive) {
            exitSelection();
            reportFailure(std::current_exception());
        }
    }
}

void InboxViewModel::shareSelected()
{
    const auto entries = selectedEntries();
    if (entries.empty()) {
        exitSelection();
        return;
    }
    // The clipboard takes the list at once; nothing is left to dismiss.
    m_actions->shareEntries(entries);
    exitSelection();
}

void InboxViewModel::deleteSelected()
{
    launch(runDeleteSelected());
}

QCoro::Task<void> InboxViewModel::runDeleteSelected()
{
    const auto alive = m_alive;
    auto deleting = m_actions->deleteSelected(m_selection.ids());
    const SelectionOutcome outcome = co_await std::move(deleting);
    // The deletions may already have ended the selection through a rebuild; exitSelection() then
    // does nothing.
    if (*alive && outcome == SelectionOutcome::finished)
        exitSelection();
}

void InboxViewModel::openPasswordDialog()
{
    if (m_ports.openPasswordDialog)
        m_ports.openPasswordDialog(m_passwordSet);
}

void InboxViewModel::openSessionCancel()
{
    launch(runSessionCancel());
}

QCoro::Task<void> InboxViewModel::runSessionCancel()
{
    if (!m_session || !m_ports.openCancelSheet)
        co_return;
    const auto alive = m_alive;
    // Copied, because m_session can be replaced or emptied while the sheet is open.
    const QString name = m_session->senderName;
    auto asking = m_ports.openCancelSheet(name);
    const bool confirmed = co_await std::move(asking);
    if (!*alive || !confirmed)
        co_return;
    // Read again now: uploads may have begun while the sheet was open, and ending such a
    // session without telling the sender would fail its uploads.
    const auto &server = m_container.read(core::serverStateProvider).state();
    // The session may have ended by itself before the user confirmed, and then there is nothing
    // left to cancel.
    if (!server || !server->session)
        co_return;
    const bool sending = server->session->status == core::SessionStatus::sending;
    // A missing mounted port counts as mounted, so the toast is still shown.
    if (!m_ports.files.mounted || m_ports.files.mounted())
        if (m_ports.files.showToast)
            m_ports.files.showToast(
                infoToast(i18n::currentTexts()->notices().uploadCanceledBy(name)));
    // The branch follows the status read after the sheet closed: a session already sending is
    // cancelled, one not yet sending is ended.
    auto ending = sending ? m_ports.cancelReceiveSession() : m_ports.endReceiveSession();
    co_await std::move(ending);
}

void InboxViewModel::launch(QCoro::Task<void> task)
{
    // The lambda captures nothing on purpose: its closure dies at the end of this statement, while
    // parameters are moved into the coroutine's frame and last until it finishes. The returned
    // task is dropped, so an exception not caught inside would go unnoticed.
    [](QCoro::Task<void> running, QPointer<InboxViewModel> self,
       std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
            if (*alive && self)
                self->reportFailure(std::current_exception());
        }
    }(std::move(task), this, m_alive);
}

void InboxViewModel::reportFailure(std::exception_ptr failure)
{
    const QString text = core::errorText(failure);
    // Logged even when the page is no longer mounted, where the toast below is left out.
    core::Logger(QStringLiteral("Inbox")).warning(QStringLiteral("Inbox action failed"), text);
    if (m_ports.files.showToast && (!m_ports.files.mounted || m_ports.files.mounted()))
        m_ports.files.showToast(errorToast(text));
}

} // namespace zarvelo::ui
