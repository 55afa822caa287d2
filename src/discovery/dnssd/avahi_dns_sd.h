#pragma once

#include "core/logger.h"
#include "discovery/dnssd/avahi_qt_poll.h"
#include "discovery/dnssd/dns_sd.h"

#include <QObject>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>

#include <map>
#include <memory>

namespace zarvelo::discovery {

// DNS-SD through the avahi-daemon of the machine, reached over the D-Bus system bus
// and driven by the Qt event loop. libdbus reads $DBUS_SYSTEM_BUS_ADDRESS once per
// process, so every instance in a process talks to the same daemon.
//
// A missing bus or daemon never fails: DNS-SD is then off, with one warning on the
// "Mdns" logger, and registrations and browses are kept until the daemon is there.
// When the daemon starts (or restarts) later, they are published and browsed then; a
// bus that is missing at start is not looked for again.
class AvahiDnsSd final : public QObject, public DnsSd
{
    Q_OBJECT
public:
    explicit AvahiDnsSd(QObject *parent = nullptr);
    ~AvahiDnsSd() override;

    std::unique_ptr<DnsSdRegistration> registerService(const DnsSdService &service,
                                                       DnsSdEventHandler handler) override;
    std::unique_ptr<DnsSdBrowse> browse(const QString &type, DnsSdEventHandler handler) override;

    // Connected to a running daemon.
    bool isRunning() const { return m_running; }

signals:
    void runningChanged(bool running);

private:
    class RegistrationHandle;
    class BrowseHandle;
    struct Registration;
    struct Browse;

    static void onClientState(AvahiClient *client, AvahiClientState state, void *self);
    static void onGroupState(AvahiEntryGroup *group, AvahiEntryGroupState state, void *self);
    static void onBrowserEvent(AvahiServiceBrowser *browser, AvahiIfIndex interface,
                               AvahiProtocol protocol, AvahiBrowserEvent event, const char *name,
                               const char *type, const char *domain, AvahiLookupResultFlags flags,
                               void *self);
    static void onResolverEvent(AvahiServiceResolver *resolver, AvahiIfIndex interface,
                                AvahiProtocol protocol, AvahiResolverEvent event, const char *name,
                                const char *type, const char *domain, const char *hostName,
                                const AvahiAddress *address, uint16_t port, AvahiStringList *txt,
                                AvahiLookupResultFlags flags, void *self);

    void connectClient();
    void reconnect();
    void clientStateChanged(AvahiClient *client, AvahiClientState state);
    void setRunning(bool running);
    void materialise();
    void dropPlatformObjects();
    void publish(Registration &registration);
    void startBrowser(Browse &browse);
    void resolve(quint64 browseId, const DnsSdService &service);
    void removeRegistration(quint64 id);
    void removeBrowse(quint64 id);
    void post(quint64 id, DnsSdEvent event);
    void deliver(quint64 id, const DnsSdEvent &event);
    QString lastError() const;

    core::Logger m_logger{QStringLiteral("Mdns")};
    AvahiQtPoll m_poll;
    AvahiClient *m_client = nullptr;
    bool m_running = false;
    bool m_reportedOff = false;
    quint64 m_nextId = 0;
    std::map<quint64, std::unique_ptr<Registration>> m_registrations;
    std::map<quint64, std::unique_ptr<Browse>> m_browses;
};

} // namespace zarvelo::discovery
