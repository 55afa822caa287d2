#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zarvelo::core {

// Unsubscribes its listener when destroyed. Move-only; an empty handle does nothing.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { reset(); }

    void reset()
    {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};

// Holds one immutable state value. A change replaces it with a new value and tells the
// listeners, but only when the new value differs from the old one. Listeners are told
// in the order they subscribed; one that unsubscribes while being told is skipped.
//
// Changes that are known to change something (a file's status moves on, a line is
// added) go through `replaceState` or `mutate`: no copy and no comparison of the whole
// state, which for a session of thousands of files would cost more than the file. A
// reader of `state()` always sees the latest value.
template <typename State>
class Notifier
{
public:
    using Listener = std::function<void(const State &)>;

    explicit Notifier(State initial = State{})
        : m_state(std::make_shared<State>(std::move(initial)))
    {}
    virtual ~Notifier() { *m_alive = false; }

    Notifier(const Notifier &) = delete;
    Notifier &operator=(const Notifier &) = delete;

    const State &state() const { return *m_state; }

    // Replaces the state; returns whether it changed (and so whether listeners ran).
    bool setState(State next)
    {
        if (next == *m_state)
            return false;
        replaceState(std::move(next));
        return true;
    }

    // Applies a change to a copy of the state and stores the copy.
    template <typename F> bool update(F &&change)
    {
        State copy = *m_state;
        change(copy);
        return setState(std::move(copy));
    }

    // Replaces the state and tells the listeners without comparing.
    void replaceState(State next)
    {
        if (m_state.use_count() > 1)
            m_state = std::make_shared<State>(std::move(next));
        else
            *m_state = std::move(next);
        notify();
    }

    // Applies a change to the stored state itself and tells the listeners without
    // comparing. The change must not throw half-way.
    template <typename F> void mutate(F &&change)
    {
        if (m_state.use_count() > 1)
            m_state = std::make_shared<State>(*m_state);
        change(*m_state);
        notify();
    }

    // As `mutate`, but the listeners are told later, by the caller's own `notify()`.
    template <typename F> void mutateQuietly(F &&change)
    {
        if (m_state.use_count() > 1)
            m_state = std::make_shared<State>(*m_state);
        change(*m_state);
    }

    [[nodiscard]] Subscription listen(Listener listener)
    {
        const quint64 id = ++m_nextId;
        m_listeners->emplace(id, std::move(listener));
        std::weak_ptr<std::map<quint64, Listener>> weak = m_listeners;
        return Subscription([weak, id] {
            if (auto listeners = weak.lock())
                listeners->erase(id);
        });
    }

    std::size_t listenerCount() const { return m_listeners->size(); }

protected:
    void notify()
    {
        // A listener may unsubscribe others or destroy this notifier; copy the ids first
        // and look each one up again before calling it.
        auto alive = m_alive;
        auto listeners = m_listeners;
        std::vector<quint64> ids;
        ids.reserve(listeners->size());
        for (const auto &entry : *listeners)
            ids.push_back(entry.first);
        // Every listener is told this value, even when one of them changes the state
        // again: holding it makes that change store a new value instead of this one.
        const std::shared_ptr<const State> told = m_state;
        for (quint64 id : ids) {
            if (!*alive)
                return;
            auto it = listeners->find(id);
            if (it == listeners->end())
                continue;
            Listener call = it->second;
            call(*told);
        }
    }

private:
    // Shared only while listeners are being told it; a change then stores a new value and
    // leaves this one to them. Otherwise changes happen in place, without a copy.
    std::shared_ptr<State> m_state;
    std::shared_ptr<std::map<quint64, Listener>> m_listeners =
        std::make_shared<std::map<quint64, Listener>>();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    quint64 m_nextId = 0;
};

} // namespace zarvelo::core
