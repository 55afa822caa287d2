#pragma once

#include "core/notifier.h"
#include "core/pair_response_channel.h"
#include "core/state_container.h"
#include "ui/devices/devices_views.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace zarvelo::tools {

// The device views over the fixture's container: real favourites in the memory store,
// a scripted registry, and outside calls that are only written down in `calls`.
class DevicesFixture final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *devices READ devices CONSTANT)
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
    Q_PROPERTY(QString pairAnswer READ pairAnswer NOTIFY pairAnswerChanged)
    Q_PROPERTY(QStringList favoriteNames READ favoriteNames NOTIFY favoritesChanged)

public:
    DevicesFixture(core::StateContainer &container, ui::Navigator *navigator,
                   QObject *parent = nullptr);
    ~DevicesFixture() override;

    QObject *devices() { return m_views.get(); }
    QStringList calls() const { return m_calls; }
    // "open", "true" or "false": how the last pairing request was answered.
    QString pairAnswer() const { return m_pairAnswer; }
    // Display names in the stored order.
    QStringList favoriteNames() const;

    Q_INVOKABLE void clearCalls();
    Q_INVOKABLE void addNearby(const QString &alias, const QString &fingerprint);
    Q_INVOKABLE void setScanning(bool scanning);
    // Stored at once, as a paired favourite.
    Q_INVOKABLE void setFavorites(const QStringList &aliases);
    // {"editedAlias", "allowUpload", "allowOverwrite", "hideDevice"} of the stored one.
    Q_INVOKABLE QVariantMap favorite(int index) const;
    // A peer asks to pair; the page opens as the window's port would open it.
    Q_INVOKABLE void openPairingRequest(const QString &alias);
    // Whether the address probe finds a device.
    Q_INVOKABLE void setLookupAnswers(bool answers) { m_lookupAnswers = answers; }

Q_SIGNALS:
    void callsChanged();
    void pairAnswerChanged();
    void favoritesChanged();

private:
    void record(const QString &call);

    core::StateContainer &m_container;
    std::shared_ptr<core::Notifier<core::NearbyDevicesState>> m_nearby;
    std::shared_ptr<core::Notifier<QString>> m_alias;
    std::unique_ptr<ui::DevicesViews> m_views;
    QStringList m_calls;
    QString m_pairAnswer;
    bool m_lookupAnswers = false;
    core::Subscription m_favoritesWatch;
};

} // namespace zarvelo::tools
