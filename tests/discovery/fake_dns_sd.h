/*
 * Replaces the DNS-SD platform with records in memory. Registering or browsing stores a shared
 * record with the caller's handler and returns a handle, and destroying that handle marks the
 * record inactive but leaves it in the list. Tests read the records to see what was asked for and
 * call deliver to run a stored handler. Setting one of the refuse fields makes the next matching
 * call throw instead.
 */
#pragma once

#include "discovery/dnssd/dns_sd.h"

#include <memory>
#include <optional>
#include <vector>

namespace zarvelo::discovery::fakes {

// A DNS-SD platform driven by the test: it records what is registered, browsed and
// resolved, refuses on request, and delivers the events the test emits.
class FakeDnsSd final : public DnsSd
{
public:
    // Shared by the handle and the registrations list, so its contents stay readable after the
    // service has dropped the handle.
    struct Registration
    {
        DnsSdService service;
        DnsSdEventHandler handler;
        bool active = true;
    };
    struct Browse
    {
        QString type;
        DnsSdEventHandler handler;
        bool active = true;
        QList<DnsSdService> resolveRequests;
    };

    // The next call of each kind throws DnsSdError with this text.
    std::optional<QString> refuseRegister;
    std::optional<QString> refuseBrowse;
    std::optional<QString> refuseResolve;

    std::vector<std::shared_ptr<Registration>> registrations;
    std::vector<std::shared_ptr<Browse>> browses;

    // Returns the oldest record still active, or null when there is none, so callers must check
    // before they dereference it.
    std::shared_ptr<Registration> activeRegistration() const
    {
        for (const auto &r : registrations) {
            if (r->active)
                return r;
        }
        return nullptr;
    }
    std::shared_ptr<Browse> activeBrowse() const
    {
        for (const auto &b : browses) {
            if (b->active)
                return b;
        }
        return nullptr;
    }
    int activeRegistrationCount() const
    {
        int n = 0;
        for (const auto &r : registrations)
            n += r->active ? 1 : 0;
        return n;
    }

    // Delivers an event as the platform would, to a registration or browse even after
    // it ended (to play late events).
    static void deliver(const std::shared_ptr<Registration> &to, const DnsSdEvent &event)
    {
        // Runs a copy, so the callable stays alive until it returns, whatever the event does to
        // the record. The active flag is deliberately not checked.
        const DnsSdEventHandler handler = to->handler;
        handler(event);
    }
    static void deliver(const std::shared_ptr<Browse> &to, const DnsSdEvent &event)
    {
        const DnsSdEventHandler handler = to->handler;
        handler(event);
    }

    std::unique_ptr<DnsSdRegistration> registerService(const DnsSdService &service,
                                                       DnsSdEventHandler handler) override
    {
        // The exchange empties the field before the throw, so one refusal fails one call, and no
        // record is added for it.
        if (refuseRegister)
            throw DnsSdError(std::exchange(refuseRegister, std::nullopt)->toStdString());
        auto record = std::make_shared<Registration>();
        record->service = service;
        record->handler = std::move(handler);
        registrations.push_back(record);
        return std::make_unique<RegistrationHandle>(record);
    }

    std::unique_ptr<DnsSdBrowse> browse(const QString &type, DnsSdEventHandler handler) override
    {
        if (refuseBrowse)
            throw DnsSdError(std::exchange(refuseBrowse, std::nullopt)->toStdString());
        auto record = std::make_shared<Browse>();
        record->type = type;
        record->handler = std::move(handler);
        browses.push_back(record);
        // The handle gets the fake itself because refuseResolve lives there and may be set after
        // the browse has begun. The fake must therefore outlive its browse handles.
        return std::make_unique<BrowseHandle>(record, this);
    }

private:
    class RegistrationHandle final : public DnsSdRegistration
    {
    public:
        explicit RegistrationHandle(std::shared_ptr<Registration> record)
            : m_record(std::move(record))
        {}
        // Destroying the handle is the only way to end a registration, so a test sees a withdrawal
        // as active turning false.
        ~RegistrationHandle() override { m_record->active = false; }
        DnsSdService service() const override { return m_record->service; }

    private:
        std::shared_ptr<Registration> m_record;
    };

    class BrowseHandle final : public DnsSdBrowse
    {
    public:
        BrowseHandle(std::shared_ptr<Browse> record, FakeDnsSd *owner)
            : m_record(std::move(record))
            , m_owner(owner)
        {}
        ~BrowseHandle() override { m_record->active = false; }
        void resolve(const DnsSdService &service) override
        {
            // Throws before the append, so resolveRequests holds accepted requests only.
            if (m_owner->refuseResolve)
                throw DnsSdError(
                    std::exchange(m_owner->refuseResolve, std::nullopt)->toStdString());
            m_record->resolveRequests.append(service);
        }

    private:
        std::shared_ptr<Browse> m_record;
        FakeDnsSd *m_owner;
    };
};

} // namespace zarvelo::discovery::fakes
