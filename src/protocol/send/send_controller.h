#pragma once

#include "core/clock.h"
#include "core/network_log.h"
#include "core/notifier.h"
#include "core/peer_dtos.h"
#include "core/session_records.h"
#include "core/ui_port.h"
#include "protocol/peer/peer_clients.h"
#include "protocol/receive/receive_seams.h"
#include "protocol/send/send_ports.h"
#include "protocol/send/upload_tuning.h"

#include <QList>
#include <QSet>

#include <functional>
#include <memory>

namespace zarvelo::protocol {

class SelectedFilesNotifier;

using SendSessions = core::OrderedMap<QString, core::SendSessionState>;

// The settings a send reads when it starts or ends.
struct SendSettings
{
    bool overwriteExisting = false;
    bool uploadInfo = true;
    qint64 port = 0;
};

// Everything outside the send sessions that they talk to. All references must outlive
// the controller and every send it runs.
struct SendContext
{
    PeerClients &clients;
    core::NetworkLogNotifier &peerLog;
    core::UiPort &ui;
    SendPeerDirectory &directory;
    TransferProgressPort &progress;
    const core::Clock &clock;
    std::function<SendSettings()> settings;
    // This device's description for the pair request.
    std::function<core::RegisterDto()> ownPairInfo;
    SelectedFilesNotifier *selection = nullptr;
    // The action of the "No files selected" bar: lets the user pick files.
    std::function<void()> addFiles;
    bool thisDeviceIsDesktop = true;
    // Before a retried pair request after the receiver said the devices are not paired.
    std::chrono::milliseconds repairDelay{2000};
};

// The outgoing sessions, one per target: offering files, answering the receiver's
// questions, the uploads and their end, and cancelling from either side.
class SendController final : public core::Notifier<SendSessions>, public SendSessionsPort
{
public:
    explicit SendController(SendContext context);
    ~SendController() override;

    // The send action of a target: looks up its favourite and offers the selection.
    QCoro::Task<void> startSend(core::Device device);
    // Never throws: every outcome ends in a state change and, where shown, a message.
    QCoro::Task<void> sendPreUpload(std::optional<core::FavoriteDevice> favorite,
                                    QList<core::CrossFile> files, core::Device target);

    // Pairing from this side; never throws.
    QCoro::Task<void> sendPair(core::Device target, bool confirm = true);
    QCoro::Task<void> submitAddressLookup(AddressLookupDialog &dialog);

    // Ids are taken by value: callers often pass one that lives in the state these calls
    // replace.
    // This user's cancel.
    void cancelSendSession(QString sessionId);
    // The receiver's cancel, through its call to our cancel route.
    QCoro::Task<> cancelSendByReceiver(QString sessionId) override;
    std::optional<core::SendSessionState>
    findByRemoteSessionId(const QString &remoteSessionId) const override;
    static bool matchesRemoteSessionId(const core::SendSessionState &session, const QString &id);
    // The cancel route's second branch: true when the caller was the receiver of a running
    // send with that remote session id (which is then cancelled), false for a refusal.
    bool cancelFromReceiver(const QString &callerAddress, const QString &remoteSessionId);

    // Fingerprints of the targets of every session in progress.
    QSet<QString> busyTargetFingerprints() const;
    std::optional<core::SendSessionState> findRunningSendTo(const QString &fingerprint) const;

    bool isSendActive(const QString &sessionId) const;
    void removeSendSession(QString sessionId);
    void setSendFileStatus(QString sessionId, QString fileId, core::FileStatus status,
                           std::optional<QString> errorMessage);
    void logSendStats(QString sessionId, const QString &reason);

    QCoro::Task<void> runUploads(QString sessionId, core::Device target,
                                 QList<core::CrossFile> pickedFiles);

    // The action of the "No files selected" bar, given once the window can pick files.
    void setAddFiles(std::function<void()> addFiles) { m_context.addFiles = std::move(addFiles); }

    // Emitted when a session leaves the map, with its last state (the harness waits on it).
    void onSessionEnded(std::function<void(const core::SendSessionState &)> listener);

private:
    struct UploadRun;

    QCoro::Task<void> uploadWorker(std::shared_ptr<UploadRun> run);
    QCoro::Task<bool> uploadFile(std::shared_ptr<UploadRun> run, core::SendingFile file);
    QCoro::Task<void> repairLater(core::Device target);
    void updateSession(const QString &sessionId,
                       const std::function<void(core::SendSessionState &)> &change);
    std::optional<core::SendSessionState> session(const QString &sessionId) const;
    void log(const QString &line);
    void pinTarget(const core::Device &target);
    qint64 nowMs() const { return m_context.clock.wallMillis(); }

    SendContext m_context;
    std::vector<std::function<void(const core::SendSessionState &)>> m_endListeners;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The peer request target (path and query) of a route, the query written unencoded: its
// values are hexadecimal ids or "true".
QByteArray peerTarget(core::ApiRoute route,
                      const std::vector<std::pair<QString, QString>> &query = {});
QByteArray preUploadTarget();

// A new outgoing file for a picked item; `onlyItem` when it is the whole selection (only
// then may a text travel as the preview).
core::SendingFile makeSendingFile(const core::CrossFile &file, bool onlyItem);

} // namespace zarvelo::protocol

namespace zarvelo::core {
struct ServerState;
struct SettingsState;
} // namespace zarvelo::core

namespace zarvelo::protocol {

// This device's description in a pair request: the running server's alias and port, or,
// while no server runs, the alias and port of the settings (a peer that stores the pairing
// must be able to reach us later, so never the placeholders of a stopped server).
core::RegisterDto buildPairInfo(const std::optional<core::ServerState> &server,
                                const core::SettingsState &settings, const QString &fingerprint,
                                const core::DeviceRawInfo &info);

} // namespace zarvelo::protocol
