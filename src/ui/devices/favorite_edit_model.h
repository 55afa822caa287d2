#pragma once

#include "core/favorite_device.h"
#include "ui/devices/device_rules.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zarvelo::ui {

class Navigator;

// The state of one open favourite edit dialog. It takes the favourite once, when the
// dialog opens; changes made elsewhere meanwhile are not shown.
class FavoriteEditModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool allowUpload READ allowUpload WRITE setAllowUpload NOTIFY changed)
    Q_PROPERTY(bool allowOverwrite READ allowOverwrite WRITE setAllowOverwrite NOTIFY changed)
    Q_PROPERTY(bool hideDevice READ hideDevice WRITE setHideDevice NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString shownName READ shownName NOTIFY changed)
    Q_PROPERTY(QString fieldText READ fieldText WRITE setFieldText NOTIFY changed)

public:
    explicit FavoriteEditModel(core::FavoriteDevice favorite, QObject *parent = nullptr);

    bool allowUpload() const { return m_state.allowUpload; }
    void setAllowUpload(bool value);
    bool allowOverwrite() const { return m_state.allowOverwrite; }
    void setAllowOverwrite(bool value);
    bool hideDevice() const { return m_state.hideDevice; }
    void setHideDevice(bool value);
    bool editing() const { return m_state.editing; }
    QString shownName() const { return m_state.shownName; }
    QString fieldText() const { return m_state.fieldText; }
    void setFieldText(const QString &text);

    Q_INVOKABLE void startEditing();
    Q_INVOKABLE void endEditing();

    // The favourite as "OK" would give it now.
    core::FavoriteDevice result() const { return m_state.result(m_favorite); }

Q_SIGNALS:
    void changed();

private:
    core::FavoriteDevice m_favorite;
    FavoriteEditState m_state;
};

// Opens the edit dialog for `favorite`: the changed favourite after "OK", none when it was
// cancelled or went away.
QCoro::Task<std::optional<core::FavoriteDevice>> editFavoriteInDialog(Navigator *navigator,
                                                                     core::FavoriteDevice favorite);

} // namespace zarvelo::ui
