#pragma once

#include "core/cross_file.h"

#include <QAbstractListModel>

namespace zarvelo::ui {

// The send selection as the panel lists it.
class SelectedFilesModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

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

Q_SIGNALS:
    void countChanged();

private:
    QList<core::CrossFile> m_files;
};

// The list row's subtitle: "{size} • {folder}", or only the size without a folder.
QString selectedFileSubtitle(const core::CrossFile &file);

} // namespace zarvelo::ui
