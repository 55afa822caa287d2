#pragma once

#include "core/network_log.h"
#include "core/ui_port.h"
#include "protocol/peer_client.h"
#include "protocol/peer_route_ports.h"
#include "protocol/receive_seams.h"
#include "protocol/send_ports.h"

#include <QHash>
#include <QString>
#include <QTextStream>

#include <functional>
#include <vector>

namespace zarvelo::peer {

// One line per event on standard output, flushed at once so a test reading the pipe sees
// events as they happen.
void printEvent(const QString &line);

// How the harness answers the questions a person would.
struct Script
{
    bool approvePairing = false;
    std::optional<QString> answerPassword;
    // "yes", "no" or "cancel".
    QString overwrite = QStringLiteral("cancel");
    // As the receiver: cancel the incoming session this long after it started.
    std::optional<int> cancelReceiveAfterMs;
};

// The window of a peer without a window: every dialog answers from the script, every
// message bar becomes a line.
class ScriptedUi : public core::UiPort
{
public:
    explicit ScriptedUi(Script script)
        : m_script(std::move(script))
    {}

    // Runs when a pairing request page opens: the harness answers it from the script.
    std::function<void(const core::FavoriteDevice &)> onPairingPage;

    bool navigatorMounted() const override { return true; }
    QCoro::Task<> openPairingRequestPage(core::FavoriteDevice prepared) override;
    QCoro::Task<std::optional<QString>> askPassword(QString title, bool repeated,
                                                    bool pin) override;
    QCoro::Task<std::optional<bool>> askMessage(std::optional<QString> message) override;
    QCoro::Task<std::optional<bool>> openCancelTransferSheet(QString title,
                                                             QString sessionId) override;
    QCoro::Task<std::optional<bool>> showSendSummary(core::SendSummary summary) override;
    QCoro::Task<std::optional<bool>> showNoticeSheet(QString title, QString message,
                                                     QString buttonLabel) override;
    void showInfoToast(QString message, std::optional<core::ToastAction> action) override;
    void showErrorToast(QString message) override;
    void raiseAppWindow() override {}

    const Script &script() const { return m_script; }

private:
    Script m_script;
};

// The favourites and nearby devices of a peer without discovery: favourites are kept in
// `storePath` (one JSON text per line) so that a later run can send to a peer an earlier
// run paired with; peers count as nearby once they proved themselves.
class HarnessDirectory : public protocol::SendPeerDirectory,
                         public protocol::DeviceRegistrar,
                         public protocol::FavoriteEndpoints,
                         public protocol::FavoritesLookup
{
public:
    HarnessDirectory(protocol::PeerClient &client, QString storePath);

    // Send side.
    std::optional<core::FavoriteDevice>
    favoriteByFingerprint(const QString &fingerprint) const override;
    QCoro::Task<void> addFavorite(core::FavoriteDevice favorite) override;
    QCoro::Task<bool> recheckPeer(core::Device device) override;
    QCoro::Task<std::optional<core::Device>> requestDeviceInfo(QString ip, int port) override;

    // Server side.
    bool isDiscoverable() const override { return true; }
    bool isKnownIp(const QString &ip) const override { return m_nearby.contains(ip); }
    void registerDevice(const core::Device &device) override;
    bool removeDevice(const QString &ip,
                      const std::optional<QString> &expectedFingerprint) override;
    std::vector<core::FavoriteDevice> favorites() const override { return m_favorites; }
    QCoro::Task<> updateFavoriteEndpoint(QString fingerprint, QString alias, QString ip,
                                         int port) override;

    // The favourite stored for an address, if any.
    std::optional<core::FavoriteDevice> favoriteAt(const QString &ip, int port) const;

private:
    void save() const;

    protocol::PeerClient &m_client;
    QString m_storePath;
    std::vector<core::FavoriteDevice> m_favorites;
    QHash<QString, core::Device> m_nearby;
};

// Progress as lines: a file's final status.
class PrintedProgress : public protocol::TransferProgressPort
{
public:
    void initTransferSizes(const QString &, const core::OrderedMap<QString, qint64> &) override {}
    void setFraction(const QString &, const QString &, double) override {}
    void setFileStatus(const QString &sessionId, const QString &fileId,
                       core::FileStatus status) override;
    void removeTransferProgress(const QString &) override {}
};

} // namespace zarvelo::peer
