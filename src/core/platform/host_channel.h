#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace zarvelo::core {

// Method names of the program's own host channel.
namespace hostMethods {
inline const QString getNetworkInterfaceAddresses = QStringLiteral("getNetworkInterfaceAddresses");
inline const QString centerWindow = QStringLiteral("centerWindow");
inline const QString isAppWindowOnTop = QStringLiteral("isAppWindowOnTop");
inline const QString launchAtLoginIsEnabled = QStringLiteral("launchAtLoginIsEnabled");
inline const QString launchAtLoginEnable = QStringLiteral("launchAtLoginEnable");
inline const QString getAppGroupDirectory = QStringLiteral("getAppGroupDirectory");
} // namespace hostMethods

// A failed host call. `notImplemented` marks a method this host does not offer, which
// callers treat like any other failure: they take their fallback.
class HostChannelError : public std::runtime_error
{
public:
    HostChannelError(const QString &message, bool notImplemented = false)
        : std::runtime_error(message.toStdString())
        , m_notImplemented(notImplemented)
    {}
    bool notImplemented() const { return m_notImplemented; }

private:
    bool m_notImplemented;
};

// A few services the platform layer lacks, asked of the window host by method name.
// Every call may fail (HostChannelError); an invalid QVariant means "no value".
class HostChannel
{
public:
    virtual ~HostChannel() = default;
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariant argument = {}) = 0;
};

} // namespace zarvelo::core
