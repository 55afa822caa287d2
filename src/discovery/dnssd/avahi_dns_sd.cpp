/*
 * Keeps the wanted registrations and browses in two maps and mirrors them as Avahi objects
 * whenever the daemon runs. Client state changes drive this: running queues materialise, which
 * creates what is missing, while other states queue dropPlatformObjects or reconnect, which free
 * Avahi's side but keep the wishes. Avahi's callbacks find their record by object pointer and call
 * post, and deliver later runs the owner's handler from the event loop. Callers hold handles that
 * carry only an id, and destroying a handle removes its record. Everything runs on the thread of
 * the Qt event loop that drives the poll adapter.
 */
#include "discovery/dnssd/avahi_dns_sd.h"
#include "discovery/dnssd/avahi_txt.h"

#include <QPointer>
#include <QSet>

#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <algorithm>
#include <utility>

namespace zarvelo::discovery {
namespace {

// Null becomes a null QString. Browser events that concern no single service, such as the end of
// the cached entries, come with null names.
QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

QString errorText(int code)
{
    return QString::fromUtf8(avahi_strerror(code));
}

// The separator keeps different splits apart: "ab" with "c" and "a" with "bc" would otherwise give
// the same key.
QString serviceKey(const QString &name, const QString &type, const QString &domain)
{
    return name + QLatin1Char('\n') + type + QLatin1Char('\n') + domain;
}

} // namespace

// A service the owner wants published. It lives from registerService until its handle is
// destroyed, across any number of daemon restarts.
struct AvahiDnsSd::Registration
{
    quint64 id = 0;
    DnsSdService service;
    DnsSdEventHandler handler;
    // Null means not published, which is how materialise picks its work. After a name conflict the
    // group stays set, so the same name is not tried again while this daemon connection lasts.
    AvahiEntryGroup *group = nullptr;
};

struct AvahiDnsSd::Browse
{
    // One service as the owner knows it, however many interfaces it appears on.
    struct Seen
    {
        DnsSdService service;
        // A service shows once per interface and protocol; it is lost with the last one.
        QSet<QPair<int, int>> where;
    };

    quint64 id = 0;
    QString type;
    DnsSdEventHandler handler;
    // Null while no daemon is running or after a failed start; materialise then creates it.
    AvahiServiceBrowser *browser = nullptr;
    std::map<QString, Seen> seen;
    // Lookups still waiting for an answer, by service name. An entry leaves when its answer
    // arrives, or when the browse or the daemon connection ends.
    std::map<QString, AvahiServiceResolver *> resolvers;
};

class AvahiDnsSd::RegistrationHandle final : public DnsSdRegistration
{
public:
    RegistrationHandle(AvahiDnsSd *owner, quint64 id, DnsSdService service)
        : m_owner(owner)
        , m_id(id)
        , m_service(std::move(service))
    {}
    // The owner pointer turns null when AvahiDnsSd is destroyed, so a handle may outlive it and
    // then does nothing here.
    ~RegistrationHandle() override
    {
        if (m_owner)
            m_owner->removeRegistration(m_id);
    }
    DnsSdService service() const override { return m_service; }

private:
    QPointer<AvahiDnsSd> m_owner;
    quint64 m_id;
    DnsSdService m_service;
};

class AvahiDnsSd::BrowseHandle final : public DnsSdBrowse
{
public:
    BrowseHandle(AvahiDnsSd *owner, quint64 id)
        : m_owner(owner)
        , m_id(id)
    {}
    ~BrowseHandle() override
    {
        if (m_owner)
            m_owner->removeBrowse(m_id);
    }
    // Throws DnsSdError when the lookup cannot be started; a lookup that starts and then fails is
    // reported as a ResolveFailed event instead.
    void resolve(const DnsSdService &service) override
    {
        if (!m_owner)
            throw DnsSdError("DNS-SD has been shut down");
        m_owner->resolve(m_id, service);
    }

private:
    QPointer<AvahiDnsSd> m_owner;
    quint64 m_id;
};

AvahiDnsSd::AvahiDnsSd(QObject *parent)
    : QObject(parent)
{
    connectClient();
}

void AvahiDnsSd::connectClient()
{
    int error = 0;
    // NO_FAIL: without a daemon the client waits for one instead of failing, so a daemon
    // started later is picked up. Without a bus it still fails.
    AvahiClient *client = avahi_client_new(m_poll.api(), AVAHI_CLIENT_NO_FAIL,
                                           &AvahiDnsSd::onClientState, this, &error);
    if (!client) {
        // The state callback may have stored the client in m_client before the call failed, so the
        // pointer is cleared here.
        m_client = nullptr;
        if (!m_reportedOff)
            m_logger.warning(
                QStringLiteral("DNS-SD is off: the D-Bus system bus cannot be reached"),
                errorText(error));
        m_reportedOff = true;
        return;
    }
    m_client = client;
}

// A client whose daemon went away stays failed; only a new one waits for the next daemon.
void AvahiDnsSd::reconnect()
{
    // The step was queued, so the state is checked again: a second queued reconnect finds the new
    // client not failed and leaves it alone.
    if (!m_client || avahi_client_get_state(m_client) != AVAHI_CLIENT_FAILURE)
        return;
    // Must come before the client is freed, because avahi_client_free also frees the groups,
    // browsers and resolvers that belong to it; freeing them afterwards would be a double free.
    dropPlatformObjects();
    avahi_client_free(m_client);
    m_client = nullptr;
    connectClient();
}

AvahiDnsSd::~AvahiDnsSd()
{
    // Same order as in reconnect: Avahi objects first, client last. The client also has to go
    // before m_poll, whose watches and timeouts it uses; m_poll is destroyed only after this body.
    dropPlatformObjects();
    m_registrations.clear();
    m_browses.clear();
    if (m_client)
        avahi_client_free(m_client);
}

QString AvahiDnsSd::lastError() const
{
    return m_client ? errorText(avahi_client_errno(m_client)) : QString();
}

void AvahiDnsSd::onClientState(AvahiClient *client, AvahiClientState state, void *self)
{
    static_cast<AvahiDnsSd *>(self)->clientStateChanged(client, state);
}

// Turns each client state into a log line, the running flag and one queued step. m_reportedOff
// limits the warnings to one per outage, so connecting followed by failure logs once.
void AvahiDnsSd::clientStateChanged(AvahiClient *client, AvahiClientState state)
{
    // The first call comes from inside avahi_client_new, before it has returned.
    m_client = client;
    // Objects are created and freed from the loop, not from inside Avahi's dispatch; the
    // queued steps keep their order, so a drop always precedes the next rebuild.
    const auto later = [this](void (AvahiDnsSd::*step)()) {
        QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
    };
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        // Logged only if an outage was reported before; an ordinary start with the daemon present
        // stays silent.
        if (m_reportedOff)
            m_logger.info(QStringLiteral("avahi-daemon is running; DNS-SD is on"));
        m_reportedOff = false;
        setRunning(true);
        later(&AvahiDnsSd::materialise);
        return;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // The daemon is (re)naming its host; services are published again once it runs.
        setRunning(false);
        later(&AvahiDnsSd::dropPlatformObjects);
        return;
    case AVAHI_CLIENT_CONNECTING:
        if (!m_reportedOff) {
            m_logger.warning(m_running ? QStringLiteral("avahi-daemon went away; DNS-SD is off "
                                                        "until it is back")
                                       : QStringLiteral("avahi-daemon is not running; DNS-SD is "
                                                        "off until it starts"));
            m_reportedOff = true;
        }
        // Cleared after the warning above, which chooses its wording by the old value of
        // m_running.
        setRunning(false);
        later(&AvahiDnsSd::dropPlatformObjects);
        return;
    case AVAHI_CLIENT_FAILURE:
        if (!m_reportedOff) {
            const int error = avahi_client_errno(client);
            if (error == AVAHI_ERR_DISCONNECTED)
                m_logger.warning(QStringLiteral("avahi-daemon went away; DNS-SD is off until it "
                                                "is back"));
            else
                m_logger.warning(QStringLiteral("DNS-SD is off"), errorText(error));
        }
        m_reportedOff = true;
        setRunning(false);
        // Unlike the other states, this one needs a new client, so reconnect drops the objects and
        // replaces the client in a single step.
        later(&AvahiDnsSd::reconnect);
        return;
    }
}

// Repeated states emit nothing. The signal is queued and carries its own value, so a quick off and
// on reaches listeners as false and then true, even though m_running is already true when the
// first arrives.
void AvahiDnsSd::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    QMetaObject::invokeMethod(
        this, [this, running] { emit runningChanged(running); }, Qt::QueuedConnection);
}

// Creates the Avahi objects that are missing. Running it twice is harmless, since records that
// already have a group or browser are skipped.
void AvahiDnsSd::materialise()
{
    // The daemon may have gone again between the queueing of this step and now; the next running
    // state queues another.
    if (!m_running || !m_client)
        return;
    for (auto &[id, registration] : m_registrations) {
        if (registration->group)
            continue;
        try {
            publish(*registration);
        } catch (const DnsSdError &e) {
            // No caller is waiting here, so the error goes to the owner as an event. The record
            // stays with a null group and is tried again when the daemon next reports running.
            post(id, DnsSdEvent{DnsSdEventType::Failed,
                                registration->service,
                                QString::fromUtf8(e.what()),
                                {}});
        }
    }
    for (auto &[id, browse] : m_browses) {
        if (browse->browser)
            continue;
        try {
            startBrowser(*browse);
        } catch (const DnsSdError &e) {
            post(id, DnsSdEvent{DnsSdEventType::Failed, {}, QString::fromUtf8(e.what()), {}});
        }
    }
}

// Everything the daemon held is gone with it (or is about to be re-announced): free our
// side and start again from the wanted registrations and browses when it runs.
void AvahiDnsSd::dropPlatformObjects()
{
    for (auto &[id, registration] : m_registrations) {
        if (registration->group)
            avahi_entry_group_free(registration->group);
        // Nulled so that materialise publishes it again and nothing frees the group twice.
        registration->group = nullptr;
    }
    for (auto &[id, browse] : m_browses) {
        for (auto &[name, resolver] : browse->resolvers)
            avahi_service_resolver_free(resolver);
        browse->resolvers.clear();
        if (browse->browser)
            avahi_service_browser_free(browse->browser);
        browse->browser = nullptr;
        // Forgotten without Lost events; after a restart the services still present are reported
        // as Found again.
        browse->seen.clear();
    }
}

// Checks the input, publishes at once if the daemon runs, and otherwise only stores the wish. An
// exception leaves no record behind, because the record enters the map last.
std::unique_ptr<DnsSdRegistration> AvahiDnsSd::registerService(const DnsSdService &service,
                                                               DnsSdEventHandler handler)
{
    const QByteArray name = service.name.toUtf8();
    const QByteArray type = service.type.toUtf8();
    if (!avahi_is_valid_service_name(name.constData()))
        throw DnsSdError("invalid service name \"" + name.toStdString() + "\"");
    if (!avahi_is_valid_service_type_generic(type.constData()))
        throw DnsSdError("invalid service type \"" + type.toStdString() + "\"");
    // The port is later narrowed to uint16_t, where 65536 would silently become 0. Port 0 itself
    // is accepted.
    if (service.port < 0 || service.port > 65535)
        throw DnsSdError("invalid port " + std::to_string(service.port));
    // Built and freed at once: if buildTxt throws on these entries, the caller learns it now, even
    // when no daemon is running and publishing comes later.
    avahi_string_list_free(buildTxt(service.txt));

    auto registration = std::make_unique<Registration>();
    // One counter numbers registrations and browses alike, so an id occurs in at most one of the
    // two maps and deliver can search both.
    registration->id = ++m_nextId;
    registration->service = service;
    registration->handler = std::move(handler);
    if (m_running && m_client)
        publish(*registration);
    // Copied out because the pointer is empty after the move, and the handle still needs the id.
    const quint64 id = registration->id;
    m_registrations.emplace(id, std::move(registration));
    return std::make_unique<RegistrationHandle>(this, id, service);
}

// Puts one service into a new entry group and commits it. Success here only means that the daemon
// took the request; Registered follows from onGroupState. On an exception registration.group stays
// null.
void AvahiDnsSd::publish(Registration &registration)
{
    AvahiEntryGroup *group = avahi_entry_group_new(m_client, &AvahiDnsSd::onGroupState, this);
    if (!group)
        throw DnsSdError(lastError().toStdString());
    const DnsSdService &service = registration.service;
    AvahiStringList *txt = buildTxt(service.txt);
    // The null domain and host leave the choice to the daemon, and the unspecified interface and
    // protocol cover all of them.
    int rc = avahi_entry_group_add_service_strlst(
        group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
        service.name.toUtf8().constData(), service.type.toUtf8().constData(), nullptr, nullptr,
        uint16_t(service.port), txt);
    avahi_string_list_free(txt);
    if (rc == AVAHI_ERR_COLLISION) {
        // Another program on this host holds the name: a conflict like one on the network.
        registration.group = group;
        // Proposes the next free-looking name, for example "Desk" becomes "Desk #2". Avahi
        // allocates the string, so avahi_free releases it once text has copied it.
        char *alternative = avahi_alternative_service_name(service.name.toUtf8().constData());
        // registerService has not stored the record yet at this point. The event still arrives,
        // because post delays the lookup until the event loop runs.
        post(registration.id,
             DnsSdEvent{DnsSdEventType::NameConflict, service, {}, text(alternative)});
        avahi_free(alternative);
        return;
    }
    if (rc >= 0)
        rc = avahi_entry_group_commit(group);
    // Catches a failed add as well as a failed commit. No record points to the group yet, so it
    // would leak if it were not freed here.
    if (rc < 0) {
        avahi_entry_group_free(group);
        throw DnsSdError(errorText(rc).toStdString());
    }
    registration.group = group;
}

void AvahiDnsSd::onGroupState(AvahiEntryGroup *group, AvahiEntryGroupState state, void *self)
{
    auto *dnsSd = static_cast<AvahiDnsSd *>(self);
    // The callback brings only the group, so its record is searched for. A group that publish has
    // not stored yet matches nothing, and its event is ignored.
    for (auto &[id, registration] : dnsSd->m_registrations) {
        if (registration->group != group)
            continue;
        const DnsSdService &service = registration->service;
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            dnsSd->post(id, DnsSdEvent{DnsSdEventType::Registered, service, {}, {}});
            break;
        case AVAHI_ENTRY_GROUP_COLLISION: {
            // Withdraw at once; the owner decides whether to come back under the
            // proposed name. The group itself is freed with the registration.
            avahi_entry_group_reset(group);
            char *alternative = avahi_alternative_service_name(service.name.toUtf8().constData());
            dnsSd->post(id,
                        DnsSdEvent{DnsSdEventType::NameConflict, service, {}, text(alternative)});
            avahi_free(alternative);
            break;
        }
        case AVAHI_ENTRY_GROUP_FAILURE:
            dnsSd->post(
                id, DnsSdEvent{DnsSdEventType::Failed,
                               service,
                               errorText(avahi_client_errno(avahi_entry_group_get_client(group))),
                               {}});
            break;
        default:
            break;
        }
        return;
    }
}

// Freeing the group withdraws the service. An unknown id is ignored, and events still queued for
// this id find no handler in deliver.
void AvahiDnsSd::removeRegistration(quint64 id)
{
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end())
        return;
    if (it->second->group)
        avahi_entry_group_free(it->second->group);
    m_registrations.erase(it);
}

// Follows the pattern of registerService: started now if the daemon runs, otherwise kept for
// materialise, and not stored at all if starting throws.
std::unique_ptr<DnsSdBrowse> AvahiDnsSd::browse(const QString &type, DnsSdEventHandler handler)
{
    if (!avahi_is_valid_service_type_generic(type.toUtf8().constData()))
        throw DnsSdError("invalid service type \"" + type.toStdString() + "\"");
    auto browse = std::make_unique<Browse>();
    browse->id = ++m_nextId;
    browse->type = type;
    browse->handler = std::move(handler);
    if (m_running && m_client)
        startBrowser(*browse);
    const quint64 id = browse->id;
    m_browses.emplace(id, std::move(browse));
    return std::make_unique<BrowseHandle>(this, id);
}

void AvahiDnsSd::startBrowser(Browse &browse)
{
    browse.browser = avahi_service_browser_new(
        m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, browse.type.toUtf8().constData(), nullptr,
        AvahiLookupFlags(0), &AvahiDnsSd::onBrowserEvent, this);
    if (!browse.browser)
        throw DnsSdError(lastError().toStdString());
}

void AvahiDnsSd::onBrowserEvent(AvahiServiceBrowser *browser, AvahiIfIndex interface,
                                AvahiProtocol protocol, AvahiBrowserEvent event, const char *name,
                                const char *type, const char *domain, AvahiLookupResultFlags,
                                void *self)
{
    auto *dnsSd = static_cast<AvahiDnsSd *>(self);
    for (auto &[id, browse] : dnsSd->m_browses) {
        if (browse->browser != browser)
            continue;
        const QString key = serviceKey(text(name), text(type), text(domain));
        const QPair<int, int> where(interface, protocol);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            // Only the first sighting is reported. Seen on interface 2 and then 3, a service gives
            // one Found; its removal from 2 leaves one entry in where and says nothing, and the
            // removal from 3 empties the set and gives Lost.
            auto [it, inserted] = browse->seen.try_emplace(key);
            it->second.where.insert(where);
            if (inserted) {
                DnsSdService &service = it->second.service;
                service.name = text(name);
                service.type = text(type);
                service.domain = text(domain);
                service.interfaceIndex = interface;
                service.protocol = protocol;
                dnsSd->post(id, DnsSdEvent{DnsSdEventType::Found, service, {}, {}});
            }
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            const auto it = browse->seen.find(key);
            if (it == browse->seen.end())
                break;
            it->second.where.remove(where);
            if (it->second.where.isEmpty()) {
                // Copied because the erase on the next line destroys the entry it lives in.
                const DnsSdService service = it->second.service;
                browse->seen.erase(it);
                dnsSd->post(id, DnsSdEvent{DnsSdEventType::Lost, service, {}, {}});
            }
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            dnsSd->post(
                id,
                DnsSdEvent{DnsSdEventType::Failed,
                           {},
                           errorText(avahi_client_errno(avahi_service_browser_get_client(browser))),
                           {}});
            break;
        default:
            break;
        }
        return;
    }
}

// Starts a single lookup whose answer comes as Resolved or ResolveFailed to the handler of the
// browse. Throws if the browse has ended, the daemon is not running or Avahi refuses.
void AvahiDnsSd::resolve(quint64 browseId, const DnsSdService &service)
{
    const auto it = m_browses.find(browseId);
    if (it == m_browses.end())
        throw DnsSdError("the browse has ended");
    if (!m_running || !m_client)
        throw DnsSdError("avahi-daemon is not running");
    Browse &browse = *it->second;
    // A lookup for this name is already pending, and its answer serves this request too.
    if (browse.resolvers.count(service.name))
        return;
    const QByteArray domain = service.domain.toUtf8();
    // A negative interface or protocol means unspecified, an empty type falls back to the type
    // being browsed, and an empty domain is passed as null for the default.
    AvahiServiceResolver *resolver = avahi_service_resolver_new(
        m_client, service.interfaceIndex >= 0 ? service.interfaceIndex : AVAHI_IF_UNSPEC,
        service.protocol >= 0 ? service.protocol : AVAHI_PROTO_UNSPEC,
        service.name.toUtf8().constData(),
        (service.type.isEmpty() ? browse.type : service.type).toUtf8().constData(),
        domain.isEmpty() ? nullptr : domain.constData(),
        // Peers are reached over IPv4 only; ask for A records.
        AVAHI_PROTO_INET, AvahiLookupFlags(0), &AvahiDnsSd::onResolverEvent, this);
    if (!resolver)
        throw DnsSdError(lastError().toStdString());
    browse.resolvers.emplace(service.name, resolver);
}

void AvahiDnsSd::onResolverEvent(AvahiServiceResolver *resolver, AvahiIfIndex interface,
                                 AvahiProtocol protocol, AvahiResolverEvent event, const char *name,
                                 const char *type, const char *domain, const char *,
                                 const AvahiAddress *address, uint16_t port, AvahiStringList *txt,
                                 AvahiLookupResultFlags, void *self)
{
    auto *dnsSd = static_cast<AvahiDnsSd *>(self);
    for (auto &[id, browse] : dnsSd->m_browses) {
        const auto it =
            std::find_if(browse->resolvers.begin(), browse->resolvers.end(),
                         [resolver](const auto &entry) { return entry.second == resolver; });
        if (it == browse->resolvers.end())
            continue;
        // Taken out before the resolver is freed below, so that removeBrowse and
        // dropPlatformObjects cannot free it again and a later resolve of the same name starts
        // afresh.
        browse->resolvers.erase(it);
        DnsSdService service;
        service.name = text(name);
        service.type = text(type);
        service.domain = text(domain);
        service.interfaceIndex = interface;
        service.protocol = protocol;
        if (event == AVAHI_RESOLVER_FOUND) {
            service.port = port;
            // The address is added as text, one per answer; the list stays empty if Avahi gives
            // none.
            if (address) {
                char buffer[AVAHI_ADDRESS_STR_MAX] = {};
                avahi_address_snprint(buffer, sizeof buffer, address);
                service.hostAddresses.append(text(buffer));
            }
            service.txt = parseTxt(txt);
            dnsSd->post(id, DnsSdEvent{DnsSdEventType::Resolved, service, {}, {}});
        } else {
            dnsSd->post(id, DnsSdEvent{DnsSdEventType::ResolveFailed,
                                       service,
                                       errorText(avahi_client_errno(
                                           avahi_service_resolver_get_client(resolver))),
                                       {}});
        }
        // Leaves the loop rather than the function, so that the resolver is freed below.
        break;
    }
    // One answer is all a resolve gives; Avahi allows freeing it from its callback.
    avahi_service_resolver_free(resolver);
}

// The record holds the pointers to its resolvers and browser, so they are freed before it is
// erased. Lookups still pending end without an event.
void AvahiDnsSd::removeBrowse(quint64 id)
{
    const auto it = m_browses.find(id);
    if (it == m_browses.end())
        return;
    for (auto &[name, resolver] : it->second->resolvers)
        avahi_service_resolver_free(resolver);
    if (it->second->browser)
        avahi_service_browser_free(it->second->browser);
    m_browses.erase(it);
}

// Queues the event for the record with this id. The call is bound to this object, so Qt discards
// it if the object is destroyed first.
void AvahiDnsSd::post(quint64 id, DnsSdEvent event)
{
    // Avahi calls back from deep inside its own dispatch; owners may end their
    // registration or browse in a handler, so handlers run later from the loop.
    QMetaObject::invokeMethod(
        this, [this, id, event = std::move(event)] { deliver(id, event); }, Qt::QueuedConnection);
}

// The handler is copied before it runs, because it may destroy its own handle, which erases the
// record holding the original. If the record is already gone, the event is dropped.
void AvahiDnsSd::deliver(quint64 id, const DnsSdEvent &event)
{
    DnsSdEventHandler handler;
    if (const auto it = m_registrations.find(id); it != m_registrations.end())
        handler = it->second->handler;
    else if (const auto it = m_browses.find(id); it != m_browses.end())
        handler = it->second->handler;
    if (handler)
        handler(event);
}

} // namespace zarvelo::discovery
