#pragma once

#include "core/favorite_device.h"
#include "core/pair_response_channel.h"
#include "ui/devices/devices_ports.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace zarvelo::ui {

class Navigator;

// One pairing request on screen. It answers the request it was opened for and no other:
// after a server restart a later request has a prompt of its own, which this page must
// never answer. The first answer counts; every way the page goes answers no.
class PairingRequestModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY favoriteChanged)
    Q_PROPERTY(QString ip READ ip NOTIFY favoriteChanged)
    Q_PROPERTY(int deviceType READ deviceType NOTIFY favoriteChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    PairingRequestModel(core::FavoriteDevice favorite,
                        std::shared_ptr<core::PairResponseChannel> channel, Navigator *navigator,
                        DevicesPorts ports, QObject *parent = nullptr);
    ~PairingRequestModel() override;

    QString name() const;
    QString ip() const { return m_favorite.ip; }
    int deviceType() const { return int(m_favorite.deviceType); }
    bool busy() const { return m_busy; }
    const core::FavoriteDevice &favorite() const { return m_favorite; }

    // Whether the page counts as compact at that height under the system insets.
    Q_INVOKABLE static bool compactAt(double availableHeight);

    Q_INVOKABLE void approve();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void openAdvanced();
    // The page is gone, in whatever manner.
    void pageClosed();

    QCoro::Task<void> runApprove();
    QCoro::Task<void> runAdvanced();

Q_SIGNALS:
    void favoriteChanged();
    void busyChanged();
    // The page should close itself.
    void closeRequested();

private:
    void answer(bool approved);

    core::FavoriteDevice m_favorite;
    std::shared_ptr<core::PairResponseChannel> m_channel;
    QPointer<Navigator> m_navigator;
    DevicesPorts m_ports;
    bool m_shown = true;
    bool m_busy = false;
};

} // namespace zarvelo::ui
