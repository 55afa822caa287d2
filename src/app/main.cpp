#include "app/desktop_program.h"
#include "app/launch_arguments.h"
#include "app/loop_lateness_probe.h"
#include "app/startup_sequence.h"
#include "core/app_info.h"
#include "core/descriptor_limit.h"
#include "core/memory_tuning.h"
#include "core/platform/termination_signal_source.h"
#include "ui/desktop_shell.h"
#include "ui/qt_app_window.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

struct StartOutcome
{
    std::optional<zarvelo::app::StartedApp> started;
    QString failure;
};

QCoro::Task<StartOutcome> start(QStringList arguments)
{
    StartOutcome outcome;
    try {
        outcome.started = co_await zarvelo::app::appMain(std::move(arguments),
                                                         zarvelo::app::desktopStartupSteps());
    } catch (const std::exception &e) {
        outcome.failure = QString::fromUtf8(e.what());
    } catch (...) {
        outcome.failure = QStringLiteral("unknown error");
    }
    co_return outcome;
}

// Without a display the window toolkit would abort with a terse message of its own; say
// what is missing and how to run without a screen instead.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    // A request to end (as at shutdown) may come at any moment, the first one included.
    zarvelo::core::catchTerminationFromStart();
    zarvelo::core::raiseDescriptorLimit();
    zarvelo::core::keepTransferBuffersResident();
    if (!hasDisplay()) {
        std::fputs("zarvelo: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Run it in a desktop session, or set QT_QPA_PLATFORM=offscreen to run it "
                   "without a window on screen.\n",
                   stderr);
        return 2;
    }
    // Without a screen there is no GPU context either; draw in software.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") &&
        qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setApplicationName(zarvelo::core::applicationName());
    QApplication::setApplicationVersion(QStringLiteral(ZARVELO_VERSION));
    // The tray keeps the program alive while the window is hidden; it ends through exitApp.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments().mid(1);
    StartOutcome outcome = QCoro::waitFor(start(arguments));
    if (!outcome.failure.isEmpty()) {
        QTextStream(stderr) << "zarvelo: start-up failed: " << outcome.failure << '\n';
        return 1;
    }
    // Asked to end while starting: nothing is announced yet, so there is nothing to take back.
    if (!outcome.started || zarvelo::core::terminationPending())
        return 0;

    zarvelo::app::DesktopProgram program(std::move(*outcome.started),
                                         zarvelo::app::startsHidden(arguments));
    // Benchmarks only; nothing unless its environment variable is set.
    const auto latenessProbe =
        zarvelo::app::LoopLatenessProbe::startIfRequested(program.shell().window().quickWindow());
    return QApplication::exec();
}
