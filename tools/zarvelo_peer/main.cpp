// A complete peer without a window, for end-to-end tests and benchmarks: the real settings,
// identity, server and clients, with a scripted answer wherever a person would decide.

#include "harness_ports.h"

#include "core/core_providers.h"
#include "core/effective_port.h"
#include "core/network_log.h"
#include "core/security_context.h"
#include "core/settings_loader.h"
#include "core/settings_notifier.h"
#include "core/state_container.h"
#include "protocol/peer_clients.h"
#include "protocol/protocol_providers.h"
#include "protocol/send_controller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <atomic>
#include <csignal>

using namespace zarvelo;
using peer::printEvent;

namespace {

std::atomic<bool> g_terminate{false};

class NoWindow : public protocol::AppWindowPort
{
public:
    void showAppWindow() override { printEvent(QStringLiteral("show-window")); }
};

void onTerminate(int)
{
    g_terminate = true;
}

std::optional<std::pair<QString, int>> hostPort(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return std::make_pair(text.left(colon), port);
}

struct Options
{
    QString dataDir;
    std::optional<QString> alias;
    std::optional<int> port;
    std::optional<QString> inboxPassword;
    peer::Script script;
    std::optional<std::pair<QString, int>> pair;
    std::optional<std::pair<QString, int>> send;
    QStringList files;
    std::optional<int> cancelSendAfterMs;
};

// 0 when every offered file arrived, 1 otherwise; the caller exits with it.
QCoro::Task<int> run(Options options)
{
    core::StateContainer container;
    core::SettingsEnvironment environment;
    environment.directory = options.dataDir;
    environment.computerName = [alias = options.alias] {
        return alias.value_or(QStringLiteral("Harness"));
    };
    environment.generateIdentity = [] { return core::generateSecurityContext(); };
    auto persistence = co_await core::loadSettings(environment);
    container.supply(core::persistenceProvider, persistence);
    container.supply(core::securityContextProvider, persistence->getSecurityContext());
    container.supply(core::deviceRawInfoProvider,
                     core::DeviceRawInfo{core::platformDeviceType(), QStringLiteral("Harness")});
    container.supply(core::launchArgumentsProvider, QStringList{});
    auto &settings = container.read(core::settingsProvider);
    if (options.alias)
        co_await settings.setDeviceName(*options.alias);
    if (options.port)
        co_await settings.setPort(*options.port);
    if (options.inboxPassword)
        co_await settings.setPassword(*options.inboxPassword);

    auto &peerLog = container.read(core::networkLogProvider);
    auto printed = peerLog.listen([](const QList<core::LogEntry> &entries) {
        if (!entries.isEmpty())
            printEvent(entries.last().log);
    });

    const auto identity = persistence->getSecurityContext();
    auto &clients = container.read(protocol::peerClientsProvider);
    auto &peerClient = container.read(protocol::peerClientProvider);
    auto directory = std::make_shared<peer::HarnessDirectory>(
        peerClient, QDir(options.dataDir).filePath(QStringLiteral("favorites.jsonl")));
    container.supply(protocol::deviceRegistrarProvider,
                     std::shared_ptr<protocol::DeviceRegistrar>(directory));
    container.supply(protocol::favoriteEndpointsProvider,
                     std::shared_ptr<protocol::FavoriteEndpoints>(directory));
    container.supply(protocol::appWindowPortProvider,
                     std::shared_ptr<protocol::AppWindowPort>(std::make_shared<NoWindow>()));

    core::SteadyClock clock;
    peer::ScriptedUi ui(options.script);
    peer::PrintedProgress progress;
    auto &serverState = container.read(core::serverStateProvider);
    protocol::SendController sends(protocol::SendContext{
        clients,
        peerLog,
        ui,
        *directory,
        progress,
        clock,
        [&settings] {
            const auto &s = settings.state();
            return protocol::SendSettings{s.overwriteExisting, false, s.port};
        },
        [&] {
            return protocol::buildPairInfo(serverState.state(), settings.state(),
                                           identity.certificateHash,
                                           container.read(core::deviceInfoProvider));
        },
        nullptr,
        {},
        true});
    sends.onSessionEnded([](const core::SendSessionState &session) {
        int finished = 0;
        for (const auto &[id, file] : session.files)
            finished += file.status == core::FileStatus::finished;
        printEvent(QStringLiteral("send-ended: ") + core::enumName(session.status) +
                   QStringLiteral(" finished=") + QString::number(finished) +
                   QStringLiteral(" of=") + QString::number(session.files.size()));
    });

    // The receiving side plugs in here (setReceiveRoutes) with this window's script and the
    // send sessions as its cancel route's lookup; until then this peer serves info, hello,
    // notify and show, and can only send.
    auto &server = container.read(protocol::serverProvider);
    try {
        if (auto started = co_await server.startServerFromSettings())
            printEvent(QStringLiteral("server-started: ") + QString::number(started->port));
    } catch (const std::exception &error) {
        printEvent(QStringLiteral("server-failed: ") + QString::fromStdString(error.what()));
    }
    // Without the receiving routes this peer cannot take files: say so, for the tests that
    // need a receiver.
    printEvent(QStringLiteral("receiving: no"));

    int exitCode = 0;
    std::optional<core::Device> paired;
    if (options.pair) {
        const auto device =
            co_await directory->requestDeviceInfo(options.pair->first, options.pair->second);
        if (!device) {
            printEvent(QStringLiteral("pair-failed: no answer from ") + options.pair->first);
            exitCode = 1;
        } else {
            co_await sends.sendPair(*device, true);
            if (directory->favoriteByFingerprint(device->fingerprint))
                paired = device;
            else
                exitCode = 1;
        }
    }

    if (options.send) {
        // A peer paired before is sent to as it was stored, as the program's device list
        // would; only an unknown address is looked up first.
        std::optional<core::Device> target = paired;
        if (!target || target->ip != options.send->first || target->port != options.send->second) {
            if (auto known = directory->favoriteAt(options.send->first, options.send->second))
                target = core::Device{known->ip,    known->port,        known->fingerprint,
                                      known->alias, known->deviceModel, known->deviceType};
            else
                target = co_await directory->requestDeviceInfo(options.send->first,
                                                               options.send->second);
        }
        if (!target) {
            printEvent(QStringLiteral("send-failed: ") + options.send->first +
                       QStringLiteral(" is offline"));
            co_await server.stopServer();
            co_return 1;
        }
        QList<core::CrossFile> files;
        for (const auto &path : options.files) {
            const QFileInfo info(path);
            core::CrossFile file;
            file.name = info.fileName();
            file.path = info.absoluteFilePath();
            file.size = info.size();
            file.fileType = core::fileTypeOfName(file.name);
            files << file;
        }
        bool allArrived = false;
        sends.onSessionEnded([&](const core::SendSessionState &session) {
            bool all = !session.files.empty();
            for (const auto &[id, file] : session.files)
                all = all && file.status == core::FileStatus::finished;
            allArrived = all;
        });
        std::unique_ptr<QTimer> cancelTimer;
        std::optional<core::Subscription> cancelWatch;
        if (options.cancelSendAfterMs) {
            // Cancel once the uploads are running, so the receiver has a session to end.
            cancelTimer = std::make_unique<QTimer>();
            cancelTimer->setSingleShot(true);
            QObject::connect(cancelTimer.get(), &QTimer::timeout, [&sends] {
                for (const auto &[id, session] : sends.state()) {
                    if (session.status == core::SessionStatus::sending) {
                        printEvent(QStringLiteral("cancel-send: ") + id);
                        sends.cancelSendSession(id);
                        return;
                    }
                }
            });
            cancelWatch = sends.listen([&, ms = *options.cancelSendAfterMs](const auto &state) {
                for (const auto &[id, session] : state)
                    if (session.status == core::SessionStatus::sending && !cancelTimer->isActive())
                        cancelTimer->start(ms);
            });
        }
        co_await sends.sendPreUpload(directory->favoriteByFingerprint(target->fingerprint), files,
                                     *target);
        exitCode = allArrived && exitCode == 0 ? 0 : 1;
        co_await server.stopServer();
        co_return exitCode;
    }

    while (!g_terminate)
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    co_await server.stopServer();
    printEvent(QStringLiteral("stopped"));
    co_return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zarvelo-peer"));
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("One Zarvelo peer without a window."));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), "Application data directory->",
                                     "DIR");
    const QCommandLineOption alias(QStringLiteral("alias"), "This peer's alias.", "NAME");
    const QCommandLineOption port(QStringLiteral("port"), "Server port.", "N");
    const QCommandLineOption approve(QStringLiteral("approve-pairing"), "yes|no", "ANSWER", "no");
    const QCommandLineOption inboxPassword(QStringLiteral("inbox-password"), "Inbox password.",
                                           "TEXT");
    const QCommandLineOption answerPassword(QStringLiteral("answer-password"),
                                            "Password typed when a receiver asks.", "TEXT");
    const QCommandLineOption overwrite(QStringLiteral("overwrite"), "yes|no|cancel", "ANSWER",
                                       "cancel");
    const QCommandLineOption pair(QStringLiteral("pair"), "Pair with a peer.", "HOST:PORT");
    const QCommandLineOption send(QStringLiteral("send"), "Send the files to a peer.", "HOST:PORT");
    const QCommandLineOption cancelSend(QStringLiteral("cancel-send-after-ms"),
                                        "Cancel the send this long after its uploads began.", "MS");
    const QCommandLineOption cancelReceive(QStringLiteral("cancel-receive-after-ms"),
                                           "Cancel an incoming session this long after it began.",
                                           "MS");
    parser.addOptions({dataDir, alias, port, approve, inboxPassword, answerPassword, overwrite,
                       pair, send, cancelSend, cancelReceive});
    parser.addPositionalArgument(QStringLiteral("files"), "Files to send.", "[FILE...]");
    parser.process(app);

    Options options;
    options.dataDir = parser.value(dataDir);
    if (options.dataDir.isEmpty()) {
        std::fputs("--data-dir is required\n", stderr);
        return 2;
    }
    QDir().mkpath(options.dataDir);
    if (parser.isSet(alias))
        options.alias = parser.value(alias);
    if (parser.isSet(port))
        options.port = parser.value(port).toInt();
    if (parser.isSet(inboxPassword))
        options.inboxPassword = parser.value(inboxPassword);
    options.script.approvePairing = parser.value(approve) == QLatin1String("yes");
    if (parser.isSet(answerPassword))
        options.script.answerPassword = parser.value(answerPassword);
    options.script.overwrite = parser.value(overwrite);
    if (parser.isSet(pair) && !(options.pair = hostPort(parser.value(pair)))) {
        std::fputs("--pair needs HOST:PORT\n", stderr);
        return 2;
    }
    if (parser.isSet(send) && !(options.send = hostPort(parser.value(send)))) {
        std::fputs("--send needs HOST:PORT\n", stderr);
        return 2;
    }
    if (parser.isSet(cancelSend))
        options.cancelSendAfterMs = parser.value(cancelSend).toInt();
    if (parser.isSet(cancelReceive))
        options.script.cancelReceiveAfterMs = parser.value(cancelReceive).toInt();
    options.files = parser.positionalArguments();

    int exitCode = 1;
    auto task = [](Options options, int &exitCode) -> QCoro::Task<void> {
        try {
            exitCode = co_await run(std::move(options));
        } catch (const std::exception &error) {
            printEvent(QStringLiteral("fatal: ") + QString::fromStdString(error.what()));
            exitCode = 1;
        }
        QCoreApplication::exit(exitCode);
    };
    // Started from inside the loop, so the exit at its end always has a loop to end.
    std::optional<QCoro::Task<void>> running;
    QTimer::singleShot(0, [&] { running.emplace(task(std::move(options), exitCode)); });
    app.exec();
    return exitCode;
}
