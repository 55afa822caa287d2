/*
 * Lets a test trigger connectivity changes by hand: callbacks are stored under rising ids, and
 * fire runs them in that order.
 */
#pragma once

#include "discovery/network/connectivity_events.h"

#include <map>
#include <memory>

namespace zarvelo::test {

// Connectivity changes fired by the test.
class FakeConnectivityEvents final : public discovery::ConnectivityEvents
{
public:
    core::Subscription subscribe(std::function<void()> onChange) override
    {
        const int id = ++m_nextId;
        (*m_listeners)[id] = std::move(onChange);
        // A weak pointer lets the subscription outlive this fake: the lock then fails and nothing
        // is erased.
        std::weak_ptr<std::map<int, std::function<void()>>> weak = m_listeners;
        return core::Subscription([weak, id] {
            if (auto listeners = weak.lock())
                listeners->erase(id);
        });
    }

    void fire()
    {
        // Loops over a copy, so a callback may subscribe or unsubscribe without breaking the
        // iteration.
        const auto copy = *m_listeners;
        for (const auto &entry : copy)
            entry.second();
    }

    std::size_t listenerCount() const { return m_listeners->size(); }

private:
    std::shared_ptr<std::map<int, std::function<void()>>> m_listeners =
        std::make_shared<std::map<int, std::function<void()>>>();
    int m_nextId = 0;
};

} // namespace zarvelo::test
