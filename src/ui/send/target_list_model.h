#pragma once

#include "core/device.h"

#include <QAbstractListModel>
#include <QVariant>

namespace zarvelo::ui {

// One target card of the send page.
struct TargetRow
{
    core::Device device;
    QString displayName;
    bool paired = false;
    // The card's transfer body (deviceCardSummary), or an invalid value for none.
    QVariant summary;

    bool operator==(const TargetRow &) const = default;
};

// The cards of one list of the send page. A new list that holds the same devices in the
// same order only signals the rows that changed, so a progress tick repaints one card.
class TargetListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        DeviceTypeRole = Qt::UserRole + 1,
        DisplayNameRole,
        DeviceModelRole,
        IpRole,
        PairedRole,
        SummaryRole,
        FingerprintRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<TargetRow> &rows() const { return m_rows; }
    void setRows(QList<TargetRow> rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<TargetRow> m_rows;
};

} // namespace zarvelo::ui
