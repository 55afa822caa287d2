#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

namespace zarvelo::core {

using StoreValue = nlohmann::ordered_json;

// One change of a store: a key with its new value, or with none to remove the key.
struct StoreChange
{
    QString key;
    std::optional<StoreValue> value;
};

class StoreWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The key-value store that keeps every persistent setting. Values are JSON values:
// integers, booleans, texts, doubles and lists of texts.
class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;

    virtual std::optional<StoreValue> value(const QString &key) const = 0;
    virtual bool contains(const QString &key) const { return value(key).has_value(); }

    // Applies the changes together and makes them durable in one step: afterwards either
    // all of them are stored or, on a StoreWriteError, none of them (and the values read
    // back are the old ones).
    virtual void apply(const std::vector<StoreChange> &changes) = 0;
};

// A store that lives in memory only.
class MemoryKeyValueStore : public KeyValueStore
{
public:
    MemoryKeyValueStore() = default;
    explicit MemoryKeyValueStore(StoreValue object)
        : m_values(std::move(object))
    {}

    std::optional<StoreValue> value(const QString &key) const override
    {
        const auto it = m_values.find(key.toStdString());
        if (it == m_values.end())
            return std::nullopt;
        return *it;
    }

    void apply(const std::vector<StoreChange> &changes) override
    {
        m_values = applied(m_values, changes);
    }

    const StoreValue &values() const { return m_values; }

    static StoreValue applied(StoreValue values, const std::vector<StoreChange> &changes)
    {
        for (const StoreChange &change : changes) {
            if (change.value)
                values[change.key.toStdString()] = *change.value;
            else
                values.erase(change.key.toStdString());
        }
        return values;
    }

private:
    StoreValue m_values = StoreValue::object();
};

} // namespace zarvelo::core
