/*
 * Provides the fakes that stand around a send controller in tests. Input is scripted through
 * public members, set before the controller runs, and output is collected in lists and maps that
 * the test reads afterwards. The coroutine methods finish without suspending, so a scripted dialog
 * or lookup adds no waiting. SendRig joins these parts with three scripted peer clients and a
 * controller that holds references to them.
 */
#pragma once

#include "core/clock.h"
#include "core/network_log.h"
#include "protocol/peer/peer_clients.h"
#include "protocol/send/selected_files.h"
#include "protocol/send/send_controller.h"
#include "protocol/send/send_ports.h"
#include "support/fake_peer_http_client.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace zarvelo::test {

// The window, scripted: dialogs answer from queues, message bars are recorded.
class FakeSendUi : public core::UiPort
{
public:
    bool mounted = true;
    QStringList infos;
    QStringList errors;
    QStringList passwordTitles;
    std::vector<bool> passwordRepeats;
    QStringList overwriteMessages;
    // Each password dialog takes one entry from the front. An empty queue and a queued
    // std::nullopt both give the controller no answer.
    std::deque<std::optional<QString>> passwords;
    std::deque<std::optional<bool>> overwrites;
    bool confirmPair = true;
    bool cancelRunning = false;
    bool clearAfterSummary = false;
    int summaries = 0;
    std::function<void()> duringDialog;

    bool navigatorMounted() const override { return mounted; }
    // The toast's action is dropped, so only the text can be checked.
    void showInfoToast(QString text, std::optional<core::ToastAction>) override { infos << text; }
    void showErrorToast(QString text) override { errors << text; }
    void raiseAppWindow() override {}
    QCoro::Task<> openPairingRequestPage(core::FavoriteDevice) override { co_return; }
    QCoro::Task<std::optional<bool>> showNoticeSheet(QString, QString, QString) override
    {
        // The answer is the same for each notice sheet, whatever its text, and starts as yes, so
        // pairing tests go ahead unless they set confirmPair to false.
        co_return confirmPair;
    }
    QCoro::Task<std::optional<QString>> askPassword(QString title, bool repeated, bool) override
    {
        passwordTitles << title;
        passwordRepeats.push_back(repeated);
        // Runs after the title is recorded and before the answer is taken, so a test can change
        // the state while the dialog counts as open, or even queue the answer from here.
        if (duringDialog)
            duringDialog();
        std::optional<QString> answer;
        if (!passwords.empty()) {
            answer = passwords.front();
            passwords.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<bool>> askMessage(std::optional<QString> message) override
    {
        // A missing message is recorded as an empty string, so the list still has one entry per
        // dialog.
        overwriteMessages << message.value_or(QString());
        std::optional<bool> answer;
        if (!overwrites.empty()) {
            answer = overwrites.front();
            overwrites.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<bool>> openCancelTransferSheet(QString, QString) override
    {
        co_return cancelRunning;
    }
    QCoro::Task<std::optional<bool>> showSendSummary(core::SendSummary) override
    {
        // Counts the summaries shown; the returned flag is false unless a test sets
        // clearAfterSummary.
        ++summaries;
        co_return clearAfterSummary;
    }
};

class FakeDirectory : public protocol::SendPeerDirectory
{
public:
    std::vector<core::FavoriteDevice> favorites;
    bool peerAnswers = false;
    int rechecks = 0;
    std::vector<std::pair<QString, int>> lookups;
    std::optional<core::Device> lookupResult;

    std::optional<core::FavoriteDevice>
    favoriteByFingerprint(const QString &fingerprint) const override
    {
        for (const auto &favorite : favorites)
            if (favorite.fingerprint == fingerprint)
                return favorite;
        return std::nullopt;
    }
    QCoro::Task<void> addFavorite(core::FavoriteDevice favorite) override
    {
        // A favourite with the same fingerprint is replaced in place, so pairing again leaves one
        // entry, and the tests can tell an update from a second favourite.
        for (auto &existing : favorites) {
            if (existing.fingerprint == favorite.fingerprint) {
                existing = favorite;
                co_return;
            }
        }
        favorites.push_back(favorite);
    }
    QCoro::Task<bool> recheckPeer(core::Device) override
    {
        ++rechecks;
        co_return peerAnswers;
    }
    QCoro::Task<std::optional<core::Device>> requestDeviceInfo(QString ip, int port) override
    {
        // Recorded before the scripted result is returned, so failed lookups show up too.
        lookups.emplace_back(ip, port);
        co_return lookupResult;
    }
};

// Sizes, fractions and statuses stay after a session is removed, so tests can read them at the
// end. Only live shrinks, and it tells which sessions still have progress.
class RecordingProgress : public protocol::TransferProgressPort
{
public:
    std::map<QString, core::OrderedMap<QString, qint64>> sizes;
    std::map<QString, std::vector<std::pair<QString, double>>> fractions;
    std::map<QString, std::map<QString, core::FileStatus>> statuses;
    std::set<QString> live;

    void initTransferSizes(const QString &session,
                           const core::OrderedMap<QString, qint64> &s) override
    {
        // An empty size map leaves no trace: the session is neither recorded nor marked as live.
        if (s.empty())
            return;
        sizes[session] = s;
        live.insert(session);
    }
    void setFraction(const QString &session, const QString &file, double f) override
    {
        fractions[session].emplace_back(file, f);
        // A fraction that arrives after the removal puts the session back into live, which makes a
        // late update visible to a test.
        live.insert(session);
    }
    void setFileStatus(const QString &session, const QString &file, core::FileStatus s) override
    {
        // Holds only the latest status of a file, whereas the fractions above keep each step in
        // order. It does not touch live.
        statuses[session][file] = s;
    }
    void removeTransferProgress(const QString &session) override { live.erase(session); }
};

// A send controller wired to fakes; the three peer clients are scripted separately.
struct SendRig
{
    core::ManualClock clock;
    protocol::CertificatePinStore pins{clock};
    // These pointers do not own the clients. The unique_ptrs inside the PeerClients below take
    // them over, so a test must not delete them, and they have to be declared before it because
    // members are initialised in this order.
    FakePeerHttpClient *shortClient = new FakePeerHttpClient;
    FakePeerHttpClient *longClient = new FakePeerHttpClient;
    FakePeerHttpClient *transferClient = new FakePeerHttpClient;
    protocol::PeerClients clients{pins, std::unique_ptr<protocol::PeerHttpClient>(shortClient),
                                  std::unique_ptr<protocol::PeerHttpClient>(longClient),
                                  std::unique_ptr<protocol::PeerHttpClient>(transferClient)};
    core::NetworkLogNotifier peerLog{clock};
    FakeSendUi ui;
    FakeDirectory directory;
    RecordingProgress progress;
    protocol::SelectedFilesNotifier selection;
    protocol::SendSettings settings;
    // Placed after the members it refers to, so that it is built last and destroyed first.
    protocol::SendController controller{protocol::SendContext{
        clients,
        peerLog,
        ui,
        directory,
        progress,
        clock,
        [this] { return settings; },
        [] {
            return core::RegisterDto{QStringLiteral("Me"), {}, {}, QStringLiteral("aa"), 49284};
        },
        &selection,
        {},
        true,
        std::chrono::milliseconds(0)}};

    // Copies only the text of the entries, in the notifier's order, so that tests can search it
    // with contains().
    QStringList logLines() const
    {
        QStringList lines;
        for (const auto &entry : peerLog.state())
            lines << entry.log;
        return lines;
    }
};

} // namespace zarvelo::test
