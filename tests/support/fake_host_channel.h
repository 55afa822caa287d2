#pragma once

#include "core/platform/host_channel.h"

#include <QMap>
#include <QStringList>

namespace zarvelo::test {

// Answers each method with a value set by the test, or fails it; unknown methods fail
// as not implemented. Records every call.
class FakeHostChannel final : public core::HostChannel
{
public:
    QMap<QString, QVariant> answers;
    QMap<QString, QString> failures;
    QStringList calls;

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant argument = {}) override
    {
        Q_UNUSED(argument);
        calls.append(method);
        if (failures.contains(method))
            throw core::HostChannelError(failures.value(method));
        if (!answers.contains(method))
            throw core::HostChannelError(QStringLiteral("not implemented"), true);
        co_return answers.value(method);
    }
};

} // namespace zarvelo::test
