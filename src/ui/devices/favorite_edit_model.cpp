/*
 * Keeps the working state of one favourite edit dialog and runs that dialog as an awaitable call.
 * QML writes through the setters into a separate edit state, while the favourite taken at the
 * start stays untouched. The result is worked out from both, and only when the dialog answers with
 * a boolean true.
 */
#include "ui/devices/favorite_edit_model.h"

#include "ui/common/navigator.h"

#include <QPointer>

#include <memory>

namespace zarvelo::ui {

// m_state is built from m_favorite, so m_favorite has to stay declared before it.
FavoriteEditModel::FavoriteEditModel(core::FavoriteDevice favorite, QObject *parent)
    : QObject(parent)
    , m_favorite(std::move(favorite))
    , m_state(FavoriteEditState::of(m_favorite))
{}

void FavoriteEditModel::setAllowUpload(bool value)
{
    // std::exchange stores the new value and returns the old one, so writing back an equal value
    // emits nothing and cannot start a binding loop.
    if (std::exchange(m_state.allowUpload, value) != value)
        emit changed();
}

void FavoriteEditModel::setAllowOverwrite(bool value)
{
    if (std::exchange(m_state.allowOverwrite, value) != value)
        emit changed();
}

void FavoriteEditModel::setHideDevice(bool value)
{
    if (std::exchange(m_state.hideDevice, value) != value)
        emit changed();
}

void FavoriteEditModel::setFieldText(const QString &text)
{
    if (std::exchange(m_state.fieldText, text) != text)
        emit changed();
}

void FavoriteEditModel::startEditing()
{
    m_state.startEditing();
    emit changed();
}

void FavoriteEditModel::endEditing()
{
    // This is the alias the dialog opened with, as m_favorite is not written after construction.
    m_state.endEditing(m_favorite.alias);
    emit changed();
}

QCoro::Task<std::optional<core::FavoriteDevice>> editFavoriteInDialog(Navigator *navigator,
                                                                     core::FavoriteDevice favorite)
{
    if (!navigator)
        co_return std::nullopt;
    // Owned here, not by the view: the result is read after the dialog is gone. Deleted
    // late, since the view may still be tearing down its bindings to it.
    std::unique_ptr<FavoriteEditModel, void (*)(FavoriteEditModel *)> model(
        new FavoriteEditModel(std::move(favorite)), [](FavoriteEditModel *m) { m->deleteLater(); });
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get()));
    const QVariant answer = co_await navigator->open(
        RouteKind::dialog, Navigator::viewUrl(QStringLiteral("devices/FavoriteEditDialog.qml")),
        properties);
    // toBool() alone would convert other types, so a string such as "yes" would pass for an OK.
    if (answer.typeId() != QMetaType::Bool || !answer.toBool())
        co_return std::nullopt;
    co_return model->result();
}

} // namespace zarvelo::ui
