#pragma once

#include "ui/inbox/inbox_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

namespace zarvelo::ui {

// The visible entries of the inbox, one row each. A new history is applied as row
// removals, insertions and changes rather than a reset, so the list keeps its scroll
// position and only touched rows repaint; texts are made when a row is shown.
class InboxEntryModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        FileNameRole,
        SubtitleRole,
        SizeTextRole,
        FileTypeRole,
        FileUrlRole,
        UnreadRole,
        SelectedRole,
        FilePathRole,
    };

    // How rows read their subtitle and file.
    struct Context
    {
        QHash<QString, QString> senderNames; // folded fingerprint ("" for none) -> name
        bool allSenders = true;
        QString languageTag;
        QString receiveFolder;
        bool operator==(const Context &) const = default;
    };

    explicit InboxEntryModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void apply(std::vector<core::HistoryEntry> rows, Context context);
    void setSelected(const QStringList &ids);

    const std::vector<core::HistoryEntry> &rows() const { return m_rows; }
    const Context &context() const { return m_context; }

private:
    std::vector<core::HistoryEntry> m_rows;
    Context m_context;
    QSet<QString> m_selected;
};

} // namespace zarvelo::ui
