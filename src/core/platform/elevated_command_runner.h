#pragma once

#include <QCoroTask>
#include <QStringList>

#include <stdexcept>

namespace zarvelo::core {

// Runs commands with administrator rights after the system asked the user. A declined
// prompt is no failure; a runner that cannot elevate at all throws.
class ElevatedCommandRunner
{
public:
    virtual ~ElevatedCommandRunner() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<void> runElevated(QStringList commands) = 0;
};

class ElevationUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// This desktop has no elevation the program may ask for: every run fails.
class UnavailableElevatedCommandRunner final : public ElevatedCommandRunner
{
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<void> runElevated(QStringList commands) override;
};

// The two PowerShell arguments that run the commands, one after the other, in one
// elevated command window that waits for a key at the end. Single quotes inside the
// commands are doubled so the whole stays one single-quoted PowerShell argument.
QStringList elevatedPowershellArguments(const QStringList &commands);

} // namespace zarvelo::core

#include "core/state_container.h"

namespace zarvelo::core {

// The platform's runner: on this desktop one that cannot elevate.
extern const Provider<ElevatedCommandRunner> elevatedCommandRunnerProvider;

} // namespace zarvelo::core
