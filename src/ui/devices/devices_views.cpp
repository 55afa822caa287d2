/*
 * Opens the device dialogs and the pairing page on the window's navigator, each from a coroutine
 * that creates the route's model, hands it to QML as the `model` property and carries on once the
 * awaited route is over. The models are owned on this side rather than by the view, so they can
 * still be used after the route has gone. The nearby dialog may lead on to the address lookup,
 * which starts only when the first await has ended.
 */
#include "ui/devices/devices_views.h"

#include "ui/common/navigator.h"
#include "ui/devices/nearby_devices_model.h"
#include "ui/devices/pairing_request_model.h"

namespace zarvelo::ui {

namespace {

template <typename T>
struct LaterDeleter
{
    void operator()(T *object) const { object->deleteLater(); }
};

// A route's model, deleted only once its view has let go of it.
template <typename T>
using RouteModel = std::unique_ptr<T, LaterDeleter<T>>;

QVariantMap withModel(QObject *model)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
    return properties;
}

} // namespace

DevicesViews::DevicesViews(Navigator *navigator, DevicesPorts ports, QObject *parent)
    : QObject(parent)
    , m_navigator(navigator)
    , m_ports(std::move(ports))
    , m_page(new DevicesPageModel(navigator, m_ports, this))
{}

DevicesViews::~DevicesViews() = default;

void DevicesViews::openNearbyDevicesDialog()
{
    runNearbyDevicesDialog();
}

QCoro::Task<void> DevicesViews::runNearbyDevicesDialog()
{
    if (!m_navigator)
        co_return;
    // This object may be destroyed during the await; `self` is null then and no member may be
    // touched.
    QPointer<DevicesViews> self(this);
    RouteModel<NearbyDevicesModel> model(new NearbyDevicesModel(m_ports));
    bool lookUp = false;
    connect(model.get(), &NearbyDevicesModel::addressLookupRequested, this,
            [&lookUp] { lookUp = true; });
    co_await m_navigator->open(
        RouteKind::dialog, Navigator::viewUrl(QStringLiteral("devices/NearbyDevicesDialog.qml")),
        withModel(model.get()));
    if (!self)
        co_return;
    // The deferred delete lets the model outlive this coroutine, while the connected lambda refers
    // to the local `lookUp`, so the link is cut first.
    model->disconnect(self);
    if (lookUp)
        co_await self->runAddressLookupDialog();
}

void DevicesViews::openAddressLookupDialog()
{
    runAddressLookupDialog();
}

QCoro::Task<void> DevicesViews::runAddressLookupDialog()
{
    if (!m_navigator)
        co_return;
    // Not a RouteModel: a lookup may still be running when the dialog closes, so release() leaves
    // the deletion to whichever ends last.
    auto *model = new AddressLookupModel(m_ports);
    co_await m_navigator->open(
        RouteKind::dialog, Navigator::viewUrl(QStringLiteral("devices/AddressLookupDialog.qml")),
        withModel(model));
    model->release();
}

QCoro::Task<void>
DevicesViews::openPairingRequestPage(core::FavoriteDevice prepared,
                                     std::shared_ptr<core::PairResponseChannel> channel)
{
    RouteModel<PairingRequestModel> model(
        new PairingRequestModel(std::move(prepared), std::move(channel), m_navigator, m_ports));
    if (m_navigator)
        co_await m_navigator->open(
            RouteKind::page, Navigator::viewUrl(QStringLiteral("devices/PairingRequestPage.qml")),
            withModel(model.get()), RouteTransition::fade);
    // Also reached at once when there is no navigator, so a request that cannot be shown is
    // declined, not left waiting.
    model->pageClosed();
}

} // namespace zarvelo::ui
