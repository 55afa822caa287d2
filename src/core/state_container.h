#pragma once

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace zarvelo::core {

class StateContainer;

// A named slot of the state container. Its value is made by `create` on first read
// and then kept until the container is destroyed. A provider without `create` holds a
// value that must be supplied from outside at start; reading it unsupplied throws
// ProviderNotInitialized with `missingMessage`.
template <typename T>
struct Provider
{
    std::string name;
    std::function<std::shared_ptr<T>(StateContainer &)> create;
    std::string missingMessage = name + " not initialized";
};

class ProviderNotInitialized : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Owns every shared service and state of one running program (or of one test).
// Values are made lazily and destroyed in reverse order of creation, so a value can
// rely on what it read while being made.
class StateContainer
{
public:
    StateContainer() = default;
    StateContainer(const StateContainer &) = delete;
    StateContainer &operator=(const StateContainer &) = delete;
    ~StateContainer()
    {
        while (!m_order.empty()) {
            const std::string key = m_order.back();
            m_order.pop_back();
            m_values.erase(key);
        }
    }

    // Supplies a value from outside (before or instead of `create`).
    template <typename T>
    void supply(const Provider<T> &provider, std::shared_ptr<T> value)
    {
        const std::string key = keyOf(provider);
        if (m_values.erase(key))
            std::erase(m_order, key);
        m_values.emplace(key, std::move(value));
        m_order.push_back(key);
    }

    template <typename T>
    void supply(const Provider<T> &provider, T value)
    {
        supply(provider, std::make_shared<T>(std::move(value)));
    }

    template <typename T>
    T &read(const Provider<T> &provider)
    {
        return *readShared(provider);
    }

    template <typename T>
    std::shared_ptr<T> readShared(const Provider<T> &provider)
    {
        const std::string key = keyOf(provider);
        if (auto it = m_values.find(key); it != m_values.end())
            return std::any_cast<std::shared_ptr<T>>(it->second);
        if (!provider.create)
            throw ProviderNotInitialized(provider.missingMessage);
        if (std::find(m_creating.begin(), m_creating.end(), key) != m_creating.end())
            throw std::logic_error("provider " + provider.name + " depends on itself");
        m_creating.push_back(key);
        std::shared_ptr<T> value;
        try {
            value = provider.create(*this);
        } catch (...) {
            m_creating.pop_back();
            throw;
        }
        m_creating.pop_back();
        m_values.emplace(key, value);
        m_order.push_back(key);
        return value;
    }

    template <typename T>
    bool has(const Provider<T> &provider) const
    {
        return m_values.count(keyOf(provider)) != 0;
    }

private:
    template <typename T>
    static std::string keyOf(const Provider<T> &provider)
    {
        return provider.name + '@' + std::type_index(typeid(T)).name();
    }

    std::unordered_map<std::string, std::any> m_values;
    std::vector<std::string> m_order;
    std::vector<std::string> m_creating;
};

} // namespace zarvelo::core
