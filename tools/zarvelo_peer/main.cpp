// A complete peer without a window, for end-to-end tests and benchmarks: the peer the program
// builds, started as the program starts it, with a scripted answer wherever a person would
// decide.

#include "harness_ports.h"

#include "core/core_providers.h"
#include "core/descriptor_limit.h"
#include "core/effective_port.h"
#include "core/error_text.h"
#include "core/memory_tuning.h"
#include "core/network_log.h"
#include "core/security_context.h"
#include "core/settings_loader.h"
#include "core/settings_notifier.h"
#include "core/state_container.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "i18n/catalogue_locale_port.h"
#include "i18n/current_texts.h"
#include "peer/peer_root.h"
#include "protocol/peer/peer_clients.h"
#include "protocol/protocol_providers.h"
#include "protocol/receive/receive_handlers.h"
#include "protocol/send/send_controller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>

using namespace zarvelo;
using harness::printEvent;

namespace {

// Set by SIGTERM, SIGINT and the endWindow port, and read by the waiting loops in run(). Nothing
// clears it, so once it is true each later wait ends at its first look.
std::atomic<bool> g_terminate{false};
// Stays true once set, so a SIGUSR1 that comes before run() reaches its wait is not lost: the wait
// then passes at once.
std::atomic<bool> g_sendNow{false};

// A request to show the window becomes a line on standard output, so a test can see that it came.
class NoWindow final : public protocol::AppWindowPort
{
public:
    void showAppWindow() override { printEvent(QStringLiteral("show-window")); }
};

// A signal may interrupt the process anywhere, even inside an allocation, so the handler only
// stores a flag. Printing and stopping the server are left to run(), which looks at the flag
// between its sleeps.
void onTerminate(int)
{
    g_terminate = true;
}

void onSendNow(int)
{
    g_sendNow = true;
}

// The whole process's user plus system CPU time so far, in ms, and its peak RSS, in KiB.
struct Usage
{
    qint64 cpuMs = 0;
    qint64 peakRssKib = 0;
};

// The CPU time is meant to be read twice and subtracted. The peak covers the whole life of the
// process and cannot be narrowed to one send that way. Linux gives ru_maxrss in KiB already, so it
// is passed on as it is.
Usage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Whole milliseconds, rounded down: 1 s and 999999 us give 1999. User and system time are
    // rounded apart, so their sum can be almost 2 ms short.
    const auto ms = [](const timeval &t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss};
}

// Splits at the last colon, so the host may hold colons itself: "::1:4000" gives "::1" and 4000.
// Empty when the colon or the host is missing, or when the port is not a number from 1 to 65535.
std::optional<std::pair<QString, int>> hostPort(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // lastIndexOf gives -1 without a colon and 0 when nothing stands before it; both are refused
    // here.
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return std::make_pair(text.left(colon), port);
}

// What main() read from the command line, moved into run() as a whole. An unset alias, port or
// password leaves the one in the data folder alone; an unset pair or send skips that step.
struct Options
{
    QString dataDir;
    std::optional<QString> alias;
    std::optional<int> port;
    std::optional<QString> inboxPassword;
    harness::Script script;
    std::optional<std::pair<QString, int>> pair;
    std::optional<std::pair<QString, int>> send;
    QStringList files;
    std::optional<int> cancelSendAfterMs;
    // The send waits, once the peer is up, for SIGUSR1, and the peer ends at once when it is
    // done: a benchmark then times the send of a running peer, as a user meets it, without
    // the start and the tear-down of the process.
    bool sendOnSignal = false;
    // Called once the peer is up: starts the loop-lateness ticker, when asked for, so that
    // what the start costs (making an identity, say) is not counted as lateness of a transfer.
    std::function<void()> onUp;
};

// The first favourite with exactly this address and port. The address is compared as text, so a
// host name does not match the numeric address it stands for. The result is a copy and stays valid
// when the list changes.
std::optional<core::FavoriteDevice> favoriteAt(const discovery::FavoriteList &favorites,
                                               const QString &ip, int port)
{
    for (const auto &favorite : favorites)
        if (favorite.ip == ip && favorite.port == port)
            return favorite;
    return std::nullopt;
}

// The user here cancels the incoming session once it is running for `ms`.
void cancelReceiveWhenRunning(peer::PeerRoot &root, int ms,
                              std::optional<core::Subscription> &watch, QTimer &timer)
{
    // The timer and the watch belong to the caller, since the handlers connected here run long
    // after this function has returned and hold the timer by reference.
    auto &serverState = root.container().read(core::serverStateProvider);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&root, &timer] {
        printEvent(QStringLiteral("cancel-receive"));
        // A slot cannot await the task the cancel returns, so QCoro::connect takes it, with
        // nothing to do when it finishes.
        QCoro::connect(root.receive().cancelReceiveSession(), &timer, [] {});
    });
    // The state changes many times during one session. Only a change that finds the timer idle
    // starts it, so later ones do not push the cancel back: with 500 ms and a further change after
    // 100 ms, it still fires 500 ms after the first.
    watch = serverState.listen([&timer, ms](const std::optional<core::ServerState> &state) {
        if (state && state->session && state->session->status == core::SessionStatus::sending &&
            !timer.isActive())
            timer.start(ms);
    });
}

// What the harness's peer is built into. It outlives the event loop, as the program's
// does, so no step still waiting when the loop ends finds it gone.
struct Built
{
    // Declared before the root, which is built over it: members are destroyed in reverse order, so
    // the root goes while its container still exists.
    core::StateContainer container;
    std::unique_ptr<peer::PeerRoot> root;
    QObject guard;
};

// 0 when every offered file arrived, 1 otherwise; the caller exits with it.
QCoro::Task<int> run(Options options, Built &built)
{
    core::StateContainer &container = built.container;
    core::SettingsEnvironment environment;
    environment.directory = options.dataDir;
    // The alias is captured by value, so the callback does not depend on the options. It only
    // names the computer; a different name already stored in the data folder is replaced further
    // down.
    environment.computerName = [alias = options.alias] {
        return alias.value_or(QStringLiteral("Harness"));
    };
    environment.generateIdentity = [] { return core::generateSecurityContext(); };
    // Loaded before the container is filled, because both the persistence and the security context
    // supplied below come from this result.
    auto persistence = co_await core::loadSettings(environment);
    container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<i18n::CatalogueLocalePort>(i18n::localeSettingsInstance())));
    container.supply(core::persistenceProvider, persistence);
    container.supply(core::securityContextProvider, persistence->getSecurityContext());
    container.supply(core::deviceRawInfoProvider,
                     core::DeviceRawInfo{core::platformDeviceType(), QStringLiteral("Harness")});
    container.supply(core::launchArgumentsProvider, QStringList{});
    auto &settings = container.read(core::settingsProvider);
    // What a data folder used before holds already is not written again.
    if (options.alias && settings.state().deviceName != *options.alias)
        co_await settings.setDeviceName(*options.alias);
    if (options.port && settings.state().port != *options.port)
        co_await settings.setPort(*options.port);
    // Unlike the alias and the port, the password is not compared with the stored one: it is set
    // on each run that gives it.
    if (options.inboxPassword)
        co_await settings.setPassword(*options.inboxPassword);
    // Outcomes as message bars, which the harness prints as lines.
    if (settings.state().uploadInfo)
        co_await settings.setUploadInfo(false);

    auto &peerLog = container.read(core::networkLogProvider);
    // The listener gets the whole log at each change and prints only its newest entry. The check
    // for an empty list is needed because last() must not be called on one.
    auto printed = peerLog.listen([](const QList<core::LogEntry> &entries) {
        if (!entries.isEmpty())
            printEvent(entries.last().log);
    });

    // Kept here as well as in the ports, which are moved into the root, because the pairing
    // handler is set on this same object further down.
    auto ui = std::make_shared<harness::ScriptedUi>(options.script);
    peer::PeerPorts ports;
    ports.ui = ui;
    ports.window = std::make_shared<NoWindow>();
    // Asked to end (SIGTERM), the harness stops as the program would close its window.
    ports.endWindow = []() -> QCoro::Task<void> {
        g_terminate = true;
        co_return;
    };
    built.root = std::make_unique<peer::PeerRoot>(container, std::move(ports));
    peer::PeerRoot &root = *built.root;
    auto &serverState = container.read(core::serverStateProvider);
    auto &favorites = container.read(discovery::favoriteDevicesProvider);
    const bool approve = options.script.approvePairing;
    // ScriptedUi awaits this handler when a pairing page would open. The favourite is stored first
    // and the waiting request answered after, so the other side hears yes only once the pairing is
    // kept.
    ui->onPairingPage = [&serverState, &favorites,
                         approve](core::FavoriteDevice prepared) -> QCoro::Task<> {
        bool accepted = approve;
        if (approve) {
            // A pairing that cannot be stored would be gone at the next start: decline it.
            try {
                auto storing =
                    favorites.dispatch(discovery::AddFavoriteAction{std::move(prepared)});
                co_await std::move(storing);
            } catch (const std::exception &error) {
                printEvent(QStringLiteral("pairing-not-stored: ") +
                           QString::fromStdString(error.what()));
                accepted = false;
            }
        }
        // Reached whether the script approves, declines or the storing throws a std::exception, so
        // the waiting request gets its answer in each of these cases.
        protocol::answerPairPrompt(serverState, accepted);
    };

    auto sends = container.readShared(protocol::sendControllerProvider);
    sends->onSessionEnded([](const core::SendSessionState &session) {
        int finished = 0;
        // The comparison adds 0 or 1 for each file: three files of which two finished print
        // "finished=2 of=3".
        for (const auto &[id, file] : session.files)
            finished += file.status == core::FileStatus::finished;
        printEvent(QStringLiteral("send-ended: ") + core::enumName(session.status) +
                   QStringLiteral(" finished=") + QString::number(finished) +
                   QStringLiteral(" of=") + QString::number(session.files.size()));
    });
    std::optional<core::Subscription> receiveWatch;
    QTimer receiveCancel;
    if (options.script.cancelReceiveAfterMs)
        cancelReceiveWhenRunning(root, *options.script.cancelReceiveAfterMs, receiveWatch,
                                 receiveCancel);

    // The program's own start, reporting how its server step went.
    bool serverStepDone = false;
    peer::HomeStartupSteps steps = root.homeStartupSteps(&built.guard);
    // The capture takes the original step before the assignment replaces it, so the wrapper calls
    // the program's own step and not itself.
    steps.startServerFromSettings = [start = steps.startServerFromSettings, &server = root.server(),
                                     &serverStepDone, onUp = options.onUp]() -> QCoro::Task<void> {
        // Held back until the outcome is printed and serverStepDone is set. If the exception left
        // at once, the loop that waits for the flag would go on until a signal came. The startup
        // still gets it, by the rethrow at the end.
        std::exception_ptr failure;
        try {
            co_await start();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            printEvent(QStringLiteral("server-failed: ") + core::errorText(failure));
        else if (server.state())
            printEvent(QStringLiteral("server-started: ") + QString::number(server.state()->port));
        printEvent(QStringLiteral("receiving: yes"));
        if (onUp)
            onUp();
        serverStepDone = true;
        if (failure)
            std::rethrow_exception(failure);
    };
    // Held but not awaited: run() goes on as soon as the server step is done, whatever else the
    // startup has left to do. The wait below sleeps instead of spinning, because the startup needs
    // this same event loop to advance.
    auto home = peer::runHomeStartup(std::move(steps));
    // Looked at often: every run of the harness waits this out before its first request.
    while (!serverStepDone && !g_terminate)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    auto &server = root.server();

    auto peerClient = container.readShared(protocol::peerClientProvider);
    int exitCode = 0;
    std::optional<core::Device> paired;
    if (options.pair) {
        auto asking = peerClient->requestDeviceInfo(true, options.pair->first, options.pair->second);
        const auto device = co_await std::move(asking);
        if (!device) {
            printEvent(QStringLiteral("pair-failed: no answer from ") + options.pair->first);
            // A failed pairing does not end the run. A send that was asked for still takes place,
            // but the exit code stays 1.
            exitCode = 1;
        } else {
            auto pairing = sends->sendPair(*device, true);
            co_await std::move(pairing);
            // The outcome is read from the stored favourites, not from sendPair itself: only a
            // device found there counts as paired and can serve as the target of the send.
            if (favoriteAt(favorites.state(), device->ip, device->port)) {
                printEvent(QStringLiteral("favorite-added: ") + device->alias);
                paired = device;
            } else {
                exitCode = 1;
            }
        }
    }

    if (options.send) {
        // A peer paired before is sent to as it was stored, as the program's device list
        // would; only an unknown address is looked up first.
        std::optional<core::Device> target = paired;
        // The device just paired is used only if host and port both match: after pairing on port
        // 4000, a send to port 4001 of the same host looks for its target anew.
        if (!target || target->ip != options.send->first || target->port != options.send->second) {
            // Built from the stored fields without asking the peer, so a known peer that is
            // offline passes the check below and shows only when the send is tried.
            if (auto known = favoriteAt(favorites.state(), options.send->first, options.send->second))
                target = core::Device{known->ip,    known->port,        known->fingerprint,
                                      known->alias, known->deviceModel, known->deviceType};
            else {
                auto asking = peerClient->requestDeviceInfo(true, options.send->first,
                                                            options.send->second);
                target = co_await std::move(asking);
            }
        }
        // Empty only when the address was unknown and the lookup brought no device. The server is
        // stopped before returning, as on the other ordinary ways out.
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
            // Name, size and type are taken from the path alone; the file is not opened here. The
            // path is made absolute, while the name keeps only its last part.
            file.name = info.fileName();
            file.path = info.absoluteFilePath();
            file.size = info.size();
            file.fileType = core::fileTypeOfName(file.name);
            files << file;
        }
        // Stays false until a session ends with all its files finished, so a send that never gets
        // as far as a session makes the exit code 1.
        bool allArrived = false;
        sends->onSessionEnded([&](const core::SendSessionState &session) {
            // A session without files counts as not arrived; starting from true would report
            // success for nothing sent.
            bool all = !session.files.empty();
            for (const auto &[id, file] : session.files)
                all = all && file.status == core::FileStatus::finished;
            allArrived = all;
        });
        // Declared outside the condition so that the timer and the watch live until the send below
        // has been awaited.
        std::unique_ptr<QTimer> cancelTimer;
        std::optional<core::Subscription> cancelWatch;
        if (options.cancelSendAfterMs) {
            // Cancel once the uploads are running, so the receiver has a session to end.
            cancelTimer = std::make_unique<QTimer>();
            cancelTimer->setSingleShot(true);
            QObject::connect(cancelTimer.get(), &QTimer::timeout, [&sends] {
                // Cancels the first session found sending and returns at once, since the cancel
                // may change the map this loop walks.
                for (const auto &[id, session] : sends->state()) {
                    if (session.status == core::SessionStatus::sending) {
                        printEvent(QStringLiteral("cancel-send: ") + id);
                        sends->cancelSendSession(id);
                        return;
                    }
                }
            });
            // As on the receiving side, a timer already running is left alone, so the delay counts
            // from the first change that shows a session sending.
            cancelWatch = sends->listen([&, ms = *options.cancelSendAfterMs](const auto &state) {
                for (const auto &[id, session] : state)
                    if (session.status == core::SessionStatus::sending && !cancelTimer->isActive())
                        cancelTimer->start(ms);
            });
        }
        // Matched by fingerprint, not by address, so a stored peer is recognised after it has
        // moved. Without a match the send gets an empty favourite; with several, the last one is
        // used.
        std::optional<core::FavoriteDevice> favorite;
        for (const auto &stored : favorites.state())
            if (stored.fingerprint == target->fingerprint)
                favorite = stored;
        qint64 cpuBefore = 0;
        if (options.sendOnSignal) {
            printEvent(QStringLiteral("send-waiting"));
            while (!g_sendNow && !g_terminate)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            // Taken after the signal, so start, pairing and waiting are left out: 420 ms here and
            // 560 ms after the send print 140.
            cpuBefore = usageNow().cpuMs;
        }
        auto sending = sends->sendPreUpload(favorite, files, *target);
        co_await std::move(sending);
        // Also keeps an earlier failure: when the pairing failed and the files then all arrived,
        // the result is still 1.
        exitCode = allArrived && exitCode == 0 ? 0 : 1;
        if (options.sendOnSignal) {
            // Read here, since the process ends before anyone outside could read it.
            const Usage usage = usageNow();
            printEvent(QStringLiteral("send-usage: cpu-ms %1 peak-rss-kib %2")
                           .arg(usage.cpuMs - cpuBefore)
                           .arg(usage.peakRssKib));
            // _Exit runs no destructors and flushes no streams, and printEvent has only scheduled
            // its flush for a few milliseconds later. Without these calls the last lines would be
            // lost. The rest of main() is skipped too, so no loop-lateness line appears in this
            // mode.
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(exitCode);
        }
        co_await server.stopServer();
        co_return exitCode;
    }

    // Without a send the peer keeps serving until it is told to end, which it notices within about
    // 100 ms.
    while (!g_terminate)
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    co_await server.stopServer();
    printEvent(QStringLiteral("stopped"));
    co_return exitCode;
}

} // namespace

// Returns 2 for unusable arguments, before the event loop starts, and otherwise what run() gave,
// or 1 when an exception ended it.
int main(int argc, char **argv)
{
    core::raiseDescriptorLimit();
    core::keepTransferBuffersResident();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zarvelo-peer"));
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);
    // Installed whether or not the send waits for it, because by default SIGUSR1 would end the
    // process.
    std::signal(SIGUSR1, onSendNow);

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
    const QCommandLineOption sendOnSignal(
        QStringLiteral("send-on-signal"),
        "With --send: once up, wait for SIGUSR1 to send, and end at once when the send is done "
        "(for benchmarks).");
    const QCommandLineOption loopLateness(
        QStringLiteral("report-loop-lateness"),
        "At the end, print how late a 10 ms timer on the event loop fired (for benchmarks).");
    parser.addOptions({dataDir, alias, port, approve, inboxPassword, answerPassword, overwrite,
                       pair, send, cancelSend, cancelReceive, sendOnSignal, loopLateness});
    parser.addPositionalArgument(QStringLiteral("files"), "Files to send.", "[FILE...]");
    // Ends the process itself after --help or an unknown option, so the code below sees only
    // options it knows.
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
    // Only the exact text "yes" approves; anything else declines, as the default does.
    options.script.approvePairing = parser.value(approve) == QLatin1String("yes");
    if (parser.isSet(answerPassword))
        options.script.answerPassword = parser.value(answerPassword);
    // Not checked here: ScriptedUi knows "yes" and "no" and treats any other text as cancel.
    options.script.overwrite = parser.value(overwrite);
    // The assignment in the condition is meant: it stores the parsed pair and tests it at once.
    // "host:70000" leaves it empty and ends the program, while an absent option never gets as far
    // as the parsing.
    if (parser.isSet(pair) && !(options.pair = hostPort(parser.value(pair)))) {
        std::fputs("--pair needs HOST:PORT\n", stderr);
        return 2;
    }
    if (parser.isSet(send) && !(options.send = hostPort(parser.value(send)))) {
        std::fputs("--send needs HOST:PORT\n", stderr);
        return 2;
    }
    options.sendOnSignal = parser.isSet(sendOnSignal);
    if (parser.isSet(cancelSend))
        options.cancelSendAfterMs = parser.value(cancelSend).toInt();
    if (parser.isSet(cancelReceive))
        options.script.cancelReceiveAfterMs = parser.value(cancelReceive).toInt();
    options.files = parser.positionalArguments();

    // How late each tick of a 10 ms timer comes: what a window on this thread would feel.
    std::vector<qint64> lateness;
    QTimer ticker;
    QElapsedTimer sinceTick;
    if (parser.isSet(loopLateness)) {
        // Qt's default timer type may shift a tick by a few percent of the interval, which would
        // be counted as lateness of the loop.
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // restart() gives the time since the last tick and begins the next measurement: 13 ms
            // count as 3 late, 9 ms as 0.
            lateness.push_back(std::max<qint64>(0, sinceTick.restart() - 10));
        });
        // The clock starts before the ticker, so the first tick already has a valid time to
        // measure from.
        options.onUp = [&] {
            sinceTick.start();
            ticker.start();
        };
    }

    // Stays 1 unless run() returns something else, so a loop that ends early is reported as a
    // failure.
    int exitCode = 1;
    Built built;
    // What the coroutine needs comes in as parameters, not captures, because parameters are kept
    // in its own frame. The two references point to locals of main(), which outlive the loop.
    auto task = [](Options options, Built &built, int &exitCode) -> QCoro::Task<void> {
        try {
            exitCode = co_await run(std::move(options), built);
        } catch (const std::exception &error) {
            printEvent(QStringLiteral("fatal: ") + QString::fromStdString(error.what()));
            exitCode = 1;
        }
        // Only asks the loop to end; main() then goes on after exec() to the lateness report.
        QCoreApplication::exit(exitCode);
    };
    // Started from inside the loop, so the exit at its end always has a loop to end.
    std::optional<QCoro::Task<void>> running;
    QTimer::singleShot(0, [&] { running.emplace(task(std::move(options), built, exitCode)); });
    app.exec();
    // Empty without the option or when no tick came; the index below needs at least one entry.
    if (!lateness.empty()) {
        std::sort(lateness.begin(), lateness.end());
        const auto at = [&](double share) {
            // Picks from the sorted list by position: of 250 ticks, 0.99 takes index 247 and 0.5
            // index 125. The limit keeps a share of 1 inside the list.
            return lateness[std::min(lateness.size() - 1, std::size_t(share * lateness.size()))];
        };
        printEvent(QStringLiteral("loop-lateness: max %1 ms, p99 %2 ms, median %3 ms, ticks %4")
                       .arg(lateness.back())
                       .arg(at(0.99))
                       .arg(at(0.5))
                       .arg(lateness.size()));
    }
    return exitCode;
}
