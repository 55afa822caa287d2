#pragma once

#include "core/cross_file.h"

#include <QAbstractListModel>

namespace zarvelo::ui {

// The send selection as the panel lists it: only its first `limit` files are rows (all of
// them while the limit is negative), so the views build no more tiles than they show;
// `count` is the whole selection.
class SelectedFilesModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        FileTypeRole,
        SizeTextRole,
        SubtitleRole,
        FileTypeNameRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_files.size()); }
    void setFiles(QList<core::CrossFile> files);
    int limit() const { return m_limit; }
    void setLimit(int limit);

Q_SIGNALS:
    void countChanged();
    void limitChanged();

private:
    int rowsFor(int limit) const;

    QList<core::CrossFile> m_files;
    int m_limit = -1;
};

// The list row's subtitle: "{size} • {folder}", or only the size without a folder.
QString selectedFileSubtitle(const core::CrossFile &file);

} // namespace zarvelo::ui
