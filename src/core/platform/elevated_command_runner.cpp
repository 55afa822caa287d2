/*
 * Builds the PowerShell arguments for an elevated command window and supplies a runner that
 * refuses every run.
 */
#include "core/platform/elevated_command_runner.h"

namespace zarvelo::core {

QCoro::Task<void> UnavailableElevatedCommandRunner::runElevated(QStringList commands)
{
    Q_UNUSED(commands);
    throw ElevationUnavailable("running commands as administrator is not available here");
    // Never reached, but it makes this function a coroutine, so the exception surfaces when the
    // task is awaited.
    co_return;
}

QStringList elevatedPowershellArguments(const QStringList &commands)
{
    // Commands "a" and "b" end up as 'a & b & echo. & pause'.
    QString joined = commands.join(QStringLiteral(" & "));
    joined.replace(u'\'', QStringLiteral("''"));
    return {QStringLiteral("-Command"),
            QStringLiteral("Start-Process -Verb RunAs cmd.exe -Args '/c', '") + joined +
                QStringLiteral(" & echo. & pause'")};
}

} // namespace zarvelo::core

namespace zarvelo::core {

const Provider<ElevatedCommandRunner> elevatedCommandRunnerProvider{
    "elevatedCommandRunnerProvider",
    [](StateContainer &) -> std::shared_ptr<ElevatedCommandRunner> {
        return std::make_shared<UnavailableElevatedCommandRunner>();
    }};

} // namespace zarvelo::core
