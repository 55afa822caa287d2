/*
 * Supplies a QML page with the peer log and with details of the machine, network and settings, and
 * runs its copy, clear and reset actions. The constructor copies the providers' current states
 * into members and listeners replace those copies later, each followed by a change signal that
 * makes the page read its properties again. The information list and its clipboard text both come
 * from blocks(), so they hold the same content. The machine is reached through the
 * DiagnosticsPlatform functions and the deletion through ResetSteps, so both can be replaced by
 * whoever constructs the view model.
 */
#include "ui/diagnostics/diagnostics_view_model.h"

#include "core/core_providers.h"
#include "core/error_text.h"
#include "core/logger.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "core/settings_notifier.h"
#include "i18n/current_texts.h"
#include "protocol/protocol_providers.h"
#include "protocol/receive/receive_controller.h"
#include "ui/common/navigator.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>

namespace zarvelo::ui {

namespace {

const core::Logger kLog(QStringLiteral("Diagnostics"));

QVariantMap readDeviceInfo()
{
    return {
        {QStringLiteral("prettyProductName"), QSysInfo::prettyProductName()},
        {QStringLiteral("productType"), QSysInfo::productType()},
        {QStringLiteral("productVersion"), QSysInfo::productVersion()},
        {QStringLiteral("kernelType"), QSysInfo::kernelType()},
        {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
        {QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("hostName"), QSysInfo::machineHostName()},
    };
}

} // namespace

DiagnosticsPlatform desktopDiagnosticsPlatform()
{
    DiagnosticsPlatform platform;
    platform.programPath = [] { return QCoreApplication::applicationFilePath(); };
    platform.osInfo = [] {
        // Read anew on each call, unlike the device map below.
        return OsInfo{QSysInfo::prettyProductName(),
                      QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion(),
                      QLocale::system().name()};
    };
    platform.deviceInfo = [] {
        // The static is filled by the first call and copied out afterwards, so a host name changed
        // while the program runs does not show until a restart.
        static const QVariantMap info = readDeviceInfo();
        return info;
    };
    platform.displays = [] {
        std::vector<DisplayInfo> out;
        for (QScreen *screen : QGuiApplication::screens()) {
            // A screen without a serial number is identified by its name. The visible values come
            // from the available geometry, which leaves out space taken by panels and task bars.
            out.push_back({screen->serialNumber().isEmpty() ? screen->name() : screen->serialNumber(),
                           screen->name(), screen->size(), screen->availableGeometry().topLeft(),
                           screen->availableGeometry().size(), screen->devicePixelRatio()});
        }
        return out;
    };
    platform.windowMetrics = [] {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return QStringLiteral("-");
        // A 1920x1080 screen at ratio 1.5 gives "size: 1920x1080, devicePixelRatio: 1.5".
        return QStringLiteral("size: %1x%2, devicePixelRatio: %3")
            .arg(screen->size().width())
            .arg(screen->size().height())
            .arg(screen->devicePixelRatio());
    };
    platform.setClipboard = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    return platform;
}

// The persistence handle is captured by copy, but the receive controller by plain pointer: the
// container's controller must outlive every use of the returned steps.
ResetSteps resetStepsOf(core::StateContainer &container)
{
    ResetSteps steps;
    auto persistence = container.readShared(core::persistenceProvider);
    protocol::ReceiveController *receive = &container.read(protocol::receiveControllerProvider);
    steps.endReceiveSession = [receive]() -> QCoro::Task<void> {
        co_await receive->cancelReceiveSession();
    };
    steps.receiveFolder = persistence->defaultReceiveFolder();
    steps.eraseStore = [persistence]() -> QCoro::Task<void> {
        co_await persistence->eraseAllAndSeal();
    };
    return steps;
}

// Takes the steps by value because the step lambdas are coroutines that read their captures after
// suspending; the copy in this coroutine's frame keeps them alive until the last await. If ending
// the session throws, neither the folder nor the store is touched.
QCoro::Task<void> runAppDataReset(ResetSteps steps)
{
    co_await steps.endReceiveSession();
    // An empty path must be skipped: QDir reads it as the current directory, which would then be
    // deleted.
    if (!steps.receiveFolder.isEmpty())
        QDir(steps.receiveFolder).removeRecursively();
    co_await steps.eraseStore();
}

// The log notifier is kept by reference, so the container must outlive the view model.
DiagnosticsViewModel::DiagnosticsViewModel(core::StateContainer &container,
                                           DiagnosticsPlatform platform, ResetSteps reset,
                                           QPointer<Navigator> navigator, QObject *parent)
    : QObject(parent)
    , m_logNotifier(container.read(core::networkLogProvider))
    , m_platform(std::move(platform))
    , m_reset(std::move(reset))
    , m_navigator(std::move(navigator))
{
    m_log = m_logNotifier.state();
    m_subscriptions.push_back(m_logNotifier.listen([this](const QList<core::LogEntry> &log) {
        m_log = log;
        emit logChanged();
    }));
    // Settings and network changes share one signal, so either makes the page rebuild the whole
    // information list.
    auto &settings = container.read(core::settingsProvider);
    m_settings = settings.state();
    m_subscriptions.push_back(settings.listen([this](const core::SettingsState &state) {
        m_settings = state;
        emit infoChanged();
    }));
    auto &network = container.read(core::networkStateProvider);
    m_localIps = network.state().localIps;
    m_subscriptions.push_back(network.listen([this](const core::NetworkState &state) {
        m_localIps = state.localIps;
        emit infoChanged();
    }));
    // Arguments and device map are taken once, without a listener.
    m_arguments = container.read(core::launchArgumentsProvider);
    m_deviceInfo = m_platform.deviceInfo();
}

// The subscriptions are the last member and so are destroyed first, before the fields their
// callbacks write to.
DiagnosticsViewModel::~DiagnosticsViewModel() = default;

QVariantList DiagnosticsViewModel::logLines() const
{
    QVariantList out;
    for (const core::LogEntry &entry : m_log)
        out.append(QVariantMap{{QStringLiteral("prefix"), logLinePrefix(entry)},
                               {QStringLiteral("text"), entry.log}});
    return out;
}

// Builds the blocks from the texts, screens and system answers of the moment of the call, combined
// with the member copies. The order here is the order on the page and in the copied text. The
// window metrics are worked out even when there are displays, since they are passed as an
// argument.
std::vector<InfoBlockText> DiagnosticsViewModel::blocks() const
{
    // The local keeps hold of the texts while the two section references are in use.
    const auto texts = i18n::currentTexts();
    const auto &diagnostics = texts->diagnostics();
    const auto &settingsPage = texts->settingsPage();
    return {
        {settingsPage.deviceName(), m_settings.deviceName},
        {diagnostics.ip(), ipBlockText(m_localIps)},
        {settingsPage.port(), QString::number(m_settings.port)},
        {diagnostics.os(), osBlockText(m_platform.osInfo())},
        {diagnostics.commandLine(), commandLineText(m_platform.programPath(), m_arguments)},
        {diagnostics.systemInfo(), mapText(m_deviceInfo)},
        {diagnostics.displays(), displaysText(m_platform.displays(), m_platform.windowMetrics())},
        {settingsPage.title(), settingsDump(m_settings)},
    };
}

QVariantList DiagnosticsViewModel::infoBlocks() const
{
    QVariantList out;
    for (const InfoBlockText &block : blocks())
        out.append(QVariantMap{{QStringLiteral("title"), block.title},
                               {QStringLiteral("value"), block.value}});
    return out;
}

void DiagnosticsViewModel::copyNetworkLog()
{
    copied(networkLogText(m_log));
}

void DiagnosticsViewModel::clearNetworkLog()
{
    // The qualifier is needed: the plain name would find this method. m_log is not touched here;
    // it changes when the notifier reports a new state.
    core::clearNetworkLog(m_logNotifier);
}

void DiagnosticsViewModel::copyDiagnostics()
{
    copied(diagnosticsText(blocks()));
}

// The success toast comes only after the clipboard call returned; an exception from it goes to
// report() instead.
void DiagnosticsViewModel::copied(const QString &text)
{
    try {
        m_platform.setClipboard(text);
    } catch (...) {
        report(std::current_exception());
        return;
    }
    if (m_navigator)
        m_navigator->showInfoToast(i18n::currentTexts()->notices().copiedToClipboard());
}

// Gives QML a plain void call. A QCoro task starts at once and runs on after its handle is
// dropped.
void DiagnosticsViewModel::resetAppData()
{
    runReset();
}

QCoro::Task<void> DiagnosticsViewModel::runReset()
{
    // The page may be closed while the dialog is open or the reset runs, so this guard is checked
    // after each await before a member is used.
    QPointer<DiagnosticsViewModel> self(this);
    QPointer<Navigator> navigator = m_navigator;
    // Without a navigator nobody can confirm, so nothing is deleted.
    if (!navigator)
        co_return;
    const auto texts = i18n::currentTexts();
    QVariantMap properties;
    properties.insert(QStringLiteral("title"), texts->confirmations().resetSettings());
    properties.insert(QStringLiteral("message"), texts->confirmations().resetSettingsText());
    const QUrl dialog = Navigator::viewUrl(QStringLiteral("components/ConfirmDialog.qml"));
    const QVariant answer =
        co_await navigator->open(RouteKind::dialog, dialog, std::move(properties));
    // Only a real boolean true confirms. A dismissed dialog's empty value does not, nor does the
    // text "true", which toBool() alone would accept.
    if (!self || !(answer.typeId() == QMetaType::Bool && answer.toBool()))
        co_return;
    // A copy, because m_reset goes away with the view model while the reset must still run to its
    // end; it also leaves m_reset usable for another attempt.
    ResetSteps steps = m_reset;
    try {
        co_await runAppDataReset(std::move(steps));
    } catch (...) {
        if (self)
            report(std::current_exception());
        co_return;
    }
    if (self)
        emit resetFinished();
}

// Logs before showing the toast, so the failure is recorded even when the navigator is gone.
void DiagnosticsViewModel::report(std::exception_ptr failure)
{
    const QString text = core::errorText(failure);
    kLog.warning(QStringLiteral("A diagnostics action failed"), text);
    if (m_navigator)
        m_navigator->showErrorToast(text);
}

} // namespace zarvelo::ui
