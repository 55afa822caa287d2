/*
 * Turns the user's choice on a pairing request into an answer on its response channel. Approving
 * stores the favourite first and says yes only when that has worked; declining, closing the page
 * or destroying the model says no. All of these go through answer(), which sends nothing on a
 * closed channel. The advanced dialog replaces the favourite held here, and a later approval
 * stores the edited one.
 */
#include "ui/devices/pairing_request_model.h"

#include "core/error_text.h"
#include "i18n/current_texts.h"
#include "ui/common/navigator.h"
#include "ui/devices/device_rules.h"
#include "ui/devices/favorite_edit_model.h"

namespace zarvelo::ui {

PairingRequestModel::PairingRequestModel(core::FavoriteDevice favorite,
                                         std::shared_ptr<core::PairResponseChannel> channel,
                                         Navigator *navigator, DevicesPorts ports,
                                         QObject *parent)
    : QObject(parent)
    , m_favorite(std::move(favorite))
    , m_channel(std::move(channel))
    , m_navigator(navigator)
    , m_ports(std::move(ports))
{}

PairingRequestModel::~PairingRequestModel()
{
    // If no earlier answer closed the channel, destruction declines, so the request is not left
    // open.
    answer(false);
}

QString PairingRequestModel::name() const
{
    return favoriteDisplayName(m_favorite);
}

bool PairingRequestModel::compactAt(double availableHeight)
{
    return pairingPageCompact(availableHeight);
}

void PairingRequestModel::answer(bool approved)
{
    if (m_channel && !m_channel->isClosed())
        m_channel->send(approved);
}

void PairingRequestModel::approve()
{
    if (m_busy)
        return;
    runApprove();
}

QCoro::Task<void> PairingRequestModel::runApprove()
{
    QPointer<PairingRequestModel> self(this);
    // Set before the await, so a second tap cannot store the favourite twice and the advanced
    // dialog cannot open during an approval.
    m_busy = true;
    emit busyChanged();
    // Storing and the toast share this copy, so both mean the same device even if m_favorite is
    // replaced during the await.
    const core::FavoriteDevice favorite = m_favorite;
    // A copy: the page may be gone before the store answers.
    DevicesPorts ports = m_ports;
    try {
        co_await ports.addFavorite(favorite);
    } catch (...) {
        // Not stored, so not approved: the page stays for another try or a decline.
        const QString reason = core::errorText(std::current_exception());
        if (self) {
            m_busy = false;
            emit busyChanged();
            if (m_navigator)
                m_navigator->showErrorToast(reason);
        }
        co_return;
    }
    // The destructor has already given its answer in this case.
    if (!self)
        co_return;
    answer(true);
    m_busy = false;
    emit busyChanged();
    // The page went while the favourite was being stored: pageClosed() has run, so there is
    // nothing to close and no pairing to announce.
    if (!m_shown)
        co_return;
    emit closeRequested();
    if (m_navigator)
        m_navigator->showInfoToast(
            i18n::currentTexts()->notices().pairedWith(favoriteDisplayName(favorite)));
}

void PairingRequestModel::decline()
{
    answer(false);
    if (m_shown)
        emit closeRequested();
}

void PairingRequestModel::openAdvanced()
{
    if (!m_busy)
        runAdvanced();
}

QCoro::Task<void> PairingRequestModel::runAdvanced()
{
    QPointer<PairingRequestModel> self(this);
    auto editing = editFavoriteInDialog(m_navigator, m_favorite);
    const auto edited = co_await std::move(editing);
    // After a cancelled dialog the favourite stays as it was.
    if (!self || !edited)
        co_return;
    m_favorite = *edited;
    emit favoriteChanged();
}

void PairingRequestModel::pageClosed()
{
    // From here on an approval that finishes late neither asks the page to close nor shows the
    // success toast.
    m_shown = false;
    answer(false);
}

} // namespace zarvelo::ui
