/*
 * Serves a flat list of send targets to a Qt view and picks the smallest notification a new list
 * needs. setRows compares the incoming rows with the stored ones by fingerprint and address: the
 * same devices in the same order lead to per-row signals, anything else to a model reset. The view
 * then pulls the values back through rowCount and data.
 */
#include "ui/send/target_list_model.h"

namespace zarvelo::ui {

int TargetListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TargetListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TargetRow &row = m_rows[index.row()];
    switch (role) {
    case DeviceTypeRole:
        return int(row.device.deviceType);
    case DisplayNameRole:
        return row.displayName;
    case DeviceModelRole:
        return row.device.deviceModel.value_or(QString());
    case IpRole:
        return row.device.ip;
    case PairedRole:
        return row.paired;
    case SummaryRole:
        return row.summary;
    case FingerprintRole:
        return row.device.fingerprint;
    default:
        return {};
    }
}

QHash<int, QByteArray> TargetListModel::roleNames() const
{
    return {{DeviceTypeRole, "deviceType"}, {DisplayNameRole, "displayName"},
            {DeviceModelRole, "deviceModel"}, {IpRole, "ip"},
            {PairedRole, "paired"},         {SummaryRole, "summary"},
            {FingerprintRole, "fingerprint"}};
}

void TargetListModel::setRows(QList<TargetRow> rows)
{
    bool sameDevices = rows.size() == m_rows.size();
    // Unequal sizes skip the loop, so m_rows[i] stays in range.
    for (qsizetype i = 0; sameDevices && i < rows.size(); ++i) {
        sameDevices = rows[i].device.fingerprint == m_rows[i].device.fingerprint
            && rows[i].device.ip == m_rows[i].device.ip;
    }
    if (!sameDevices) {
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        // Sent after the reset so that listeners read the new count; two swapped rows reset the
        // model without it.
        if (countChanges)
            emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = std::move(rows[i]);
        // Without a role list the view re-reads every role of the row.
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

} // namespace zarvelo::ui
