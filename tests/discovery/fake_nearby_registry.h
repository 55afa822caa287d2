/*
 * Plays the nearby-device registry for discovery code under test. Calls that change state or start
 * a probe add a line to calls before doing anything else, so a test can check both their order and
 * those that are still held at a gate. Devices live in state under their ip, while answers decides
 * which addresses respond to probes. The two gates suspend refreshes and sweeps until released.
 */
#pragma once

#include "discovery/registry/nearby_registry_port.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorosignal.h>

#include <map>
#include <stdexcept>

namespace zarvelo::discovery::fakes {

// Holds the registry's probes back until the test releases them.
class RegistryGate : public QObject
{
    Q_OBJECT
public:
    // The signal is not remembered: it resumes those already waiting, and a later call on the same
    // gate waits for the next release.
    void release() { emit released(); }
signals:
    void released();
};

// Stands in for the nearby-device registry: a plain state, peers that answer probes by
// address, and one line per call in `calls`, in call order.
class FakeNearbyRegistry final : public NearbyRegistryPort
{
public:
    core::NearbyDevicesState state;
    std::vector<core::FavoriteDevice> favoriteList;
    std::map<QString, core::Device> answers; // by probed ip
    RegistryGate *refreshGate = nullptr;
    RegistryGate *sweepGate = nullptr;
    QString sweepFailure; // a sweep throws this when set
    QStringList calls;

    const core::NearbyDevicesState &nearbyState() const override { return state; }

    void registerDevice(const core::Device &device) override
    {
        calls.append("register " + device.ip);
        // A second device with the same ip replaces the first.
        state.devices.insert_or_assign(device.ip, device);
    }
    bool removeDevice(const QString &ip, const QString &expected) override
    {
        // Logged before the check, so attempts that remove nothing appear as well. Removal needs a
        // device at this ip whose fingerprint equals the expected one, ignoring case.
        calls.append("remove " + ip + " " + expected);
        const auto it = state.devices.find(ip);
        if (it == state.devices.end() ||
            it->second.fingerprint.compare(expected, Qt::CaseInsensitive) != 0)
            return false;
        state.devices.erase(ip);
        return true;
    }
    void setScanningNow(bool scanning) override
    {
        calls.append(QStringLiteral("scanningNow %1").arg(scanning));
        state.scanningNow = scanning;
    }
    void setSweepRunning(const QString &localIp, bool running) override
    {
        calls.append(QStringLiteral("running %1 %2").arg(localIp).arg(running));
        if (running)
            state.runningIps.insert(localIp);
        else
            state.runningIps.erase(localIp);
    }
    void markSeenByUdp(const QString &fp) override { calls.append("udp " + fp); }
    void markSeenByMdns(const QString &fp) override { calls.append("mdns " + fp); }
    std::optional<core::Device> deviceByFingerprint(const QString &fp) const override
    {
        for (const auto &[ip, device] : state.devices) {
            // An empty fingerprint matches nothing; otherwise it would find the first device that
            // has none.
            if (!fp.isEmpty() && device.fingerprint.compare(fp, Qt::CaseInsensitive) == 0)
                return device;
        }
        return std::nullopt;
    }
    void suspectDeviceLost(const QString &fp, const QString &ip, int port) override
    {
        calls.append(QStringLiteral("suspect %1 %2:%3").arg(fp, ip).arg(port));
    }
    QCoro::Task<std::optional<core::Device>> verifyEndpoint(QString ip, int port,
                                                            std::optional<QString> fp) override
    {
        // The expected fingerprint is only written to the log, and the entry in answers for this
        // ip decides the result. A hit also registers the device, so "hello" is followed by a
        // "register" line.
        calls.append(QStringLiteral("hello %1:%2 %3").arg(ip).arg(port).arg(fp.value_or("-")));
        const auto it = answers.find(ip);
        if (it == answers.end())
            co_return std::nullopt;
        registerDevice(it->second);
        co_return std::optional<core::Device>(it->second);
    }
    QCoro::Task<void> refreshKnownDevices(bool force) override
    {
        // Logged before the wait, so a test can see that a refresh has begun while the gate still
        // holds it.
        calls.append(QStringLiteral("refresh force=%1").arg(force));
        if (refreshGate)
            co_await qCoro(refreshGate, &RegistryGate::released);
    }
    std::vector<core::FavoriteDevice> favorites() const override { return favoriteList; }
    QCoro::Task<void> probeAddresses(QStringList ips, int port, DeviceCallback onAnswer) override
    {
        calls.append(QStringLiteral("probe %1 port %2").arg(ips.join(',')).arg(port));
        // The callbacks run before the coroutine returns, in the order of the given addresses.
        answerEach(ips, onAnswer);
        co_return;
    }
    QCoro::Task<void> probeFavorites(std::vector<core::FavoriteDevice> targets,
                                     DeviceCallback onAnswer) override
    {
        QStringList ips;
        for (const auto &favorite : targets)
            ips.append(favorite.ip);
        calls.append("favorites " + ips.join(','));
        answerEach(ips, onAnswer);
        co_return;
    }
    QCoro::Task<void> sweepAddresses(QString localIp, QStringList addresses, int port, int poolSize,
                                     DeviceCallback onAnswer) override
    {
        // For an empty address list value(0) yields an empty string, so the line reads "(0
        // addresses, first )" and no index goes out of range.
        calls.append(QStringLiteral("sweep %1 (%2 addresses, first %3) port %4 pool %5")
                         .arg(localIp)
                         .arg(addresses.size())
                         .arg(addresses.value(0))
                         .arg(port)
                         .arg(poolSize));
        if (sweepGate)
            co_await qCoro(sweepGate, &RegistryGate::released);
        // Checked after the gate, so a test can hold a sweep, set the failure and then release it.
        // A failing sweep reports no answers.
        if (!sweepFailure.isEmpty())
            throw std::runtime_error(sweepFailure.toStdString());
        answerEach(addresses, onAnswer);
    }

private:
    // Addresses without an entry in answers are skipped silently. Unlike verifyEndpoint this does
    // not register the device, which is left to the callback.
    void answerEach(const QStringList &ips, const DeviceCallback &onAnswer)
    {
        for (const QString &ip : ips) {
            const auto it = answers.find(ip);
            if (it != answers.end())
                onAnswer(it->second);
        }
    }
};

} // namespace zarvelo::discovery::fakes
