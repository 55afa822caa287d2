#pragma once

#include "core/notifier.h"
#include "ui/inbox/inbox_actions.h"
#include "ui/inbox/inbox_entry_model.h"
#include "ui/inbox/inbox_rules.h"
#include "ui/inbox/inbox_selection.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

// What the inbox page asks outside its files: the cancel sheet of the running session
// and the session's end, the password dialog, and the home shell's selection flag.
struct InboxViewPorts
{
    InboxPorts files;
    // True when the user confirmed cancelling.
    std::function<QCoro::Task<bool>(QString title)> openCancelSheet;
    std::function<QCoro::Task<void>()> cancelReceiveSession;
    std::function<QCoro::Task<void>()> endReceiveSession;
    std::function<void(bool passwordSet)> openPasswordDialog;
    std::function<void(bool selecting)> setSelectionMode;
    std::function<void()> closeToast;
};

// The process-wide memory of the chosen sender: it outlives the page.
PendingSenderFilter &pendingSenderFilter();

// The inbox page: sender chips and filter, the visible entries, selection mode, the
// running session's card and every action on received files. Rebuilds from the
// history, the favourites, the running session and the settings whenever one changes.
// Every action called from QML catches its failures and reports them in an error bar.
class InboxViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *entries READ entries CONSTANT)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY headerChanged)
    Q_PROPERTY(bool showAllChip READ showAllChip NOTIFY headerChanged)
    Q_PROPERTY(QString allChipLabel READ allChipLabel NOTIFY headerChanged)
    Q_PROPERTY(int senderIndex READ senderIndex NOTIFY headerChanged)
    Q_PROPERTY(int totalUnread READ totalUnread NOTIFY headerChanged)
    Q_PROPERTY(bool markReadEnabled READ markReadEnabled NOTIFY headerChanged)
    Q_PROPERTY(bool passwordSet READ passwordSet NOTIFY headerChanged)
    Q_PROPERTY(bool filePreviews READ filePreviews NOTIFY headerChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY headerChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(QString sessionName READ sessionName NOTIFY sessionChanged)
    Q_PROPERTY(int sessionDeviceType READ sessionDeviceType NOTIFY sessionChanged)
    Q_PROPERTY(bool sessionSending READ sessionSending NOTIFY sessionChanged)
    // The device card's body for the session (the same as a send's card on the send page).
    Q_PROPERTY(QVariantMap sessionSummary READ sessionSummary NOTIFY sessionChanged)

public:
    InboxViewModel(core::StateContainer &container, InboxViewPorts ports,
                   QObject *parent = nullptr);
    ~InboxViewModel() override;

    QObject *entries() { return &m_entries; }
    const InboxEntryModel &entryModel() const { return m_entries; }
    const std::vector<SenderGroup> &groups() const { return m_groups; }
    QVariantList chips() const;
    bool showAllChip() const { return m_groups.size() != 1; }
    QString allChipLabel() const;
    int senderIndex() const { return m_senderIndex; }
    int totalUnread() const { return activeUnreadCount(m_groups, -1); }
    bool markReadEnabled() const { return activeUnreadCount(m_groups, m_senderIndex) > 0; }
    bool passwordSet() const { return m_passwordSet; }
    bool filePreviews() const { return m_filePreviews; }
    int visibleCount() const { return m_entries.rowCount(); }
    bool selecting() const { return m_selection.selecting(); }
    int selectedCount() const { return m_selection.count(); }
    const InboxSelection &selection() const { return m_selection; }
    bool hasSession() const { return m_session.has_value(); }
    QString sessionName() const { return m_session ? m_session->senderName : QString(); }
    int sessionDeviceType() const { return m_session ? int(m_session->deviceType) : -1; }
    bool sessionSending() const { return m_session && m_session->sending; }
    QVariantMap sessionSummary() const;
    std::optional<SessionCardSummary> session() const { return m_session; }

    // The entries of the whole history that are selected, in the order they were chosen.
    std::vector<core::HistoryEntry> selectedEntries() const;
    std::vector<core::HistoryEntry> selectedVisibleEntries() const;

    Q_INVOKABLE void selectSender(int index);
    Q_INVOKABLE void enterSelection(const QString &id = {});
    Q_INVOKABLE void exitSelection();
    Q_INVOKABLE void toggleEntry(int index);
    Q_INVOKABLE void addToSelection(int index);
    Q_INVOKABLE void selectAllVisible();
    Q_INVOKABLE void invertSelection();
    Q_INVOKABLE void onEntryTap(int index);
    Q_INVOKABLE void onEntryLongPress(int index);
    Q_INVOKABLE void markAllRead();
    Q_INVOKABLE void saveEntry(int index);
    Q_INVOKABLE void shareEntry(int index);
    Q_INVOKABLE void deleteEntry(int index);
    Q_INVOKABLE void saveSelected();
    Q_INVOKABLE void shareSelected();
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void openPasswordDialog();
    Q_INVOKABLE void openSessionCancel();
    // A drag of the entry at `index` starts: it joins a running selection, and the drag
    // carries these files.
    Q_INVOKABLE QList<QUrl> beginDrag(int index);
    Q_INVOKABLE int gridColumns(double width) const { return inboxGridColumns(width, false); }

    // The awaitable forms, for tests and the screenshots.
    QCoro::Task<void> runEntryTap(int index);
    QCoro::Task<void> runMarkAllRead();
    QCoro::Task<void> runSaveEntry(int index);
    QCoro::Task<void> runDeleteEntry(int index);
    QCoro::Task<void> runSaveSelected();
    QCoro::Task<void> runDeleteSelected();
    QCoro::Task<void> runSessionCancel();

Q_SIGNALS:
    void headerChanged();
    void selectionChanged();
    void sessionChanged();

private:
    void rebuild();
    void rebuildSession();
    void selectionEdited(bool wasSelecting);
    void checkSelectionVisible();
    const core::HistoryEntry *visibleAt(int index) const;
    QStringList visibleIds() const;
    void launch(QCoro::Task<void> task);
    void reportFailure(std::exception_ptr failure);

    core::StateContainer &m_container;
    InboxViewPorts m_ports;
    std::unique_ptr<InboxActions> m_actions;
    InboxEntryModel m_entries;
    std::vector<SenderGroup> m_groups;
    int m_senderIndex = -1;
    InboxSelection m_selection;
    bool m_passwordSet = false;
    bool m_filePreviews = true;
    std::optional<SessionCardSummary> m_session;
    std::vector<core::Subscription> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zarvelo::ui
