#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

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
    // Every key that holds a value, for wiping the store. A store that cannot list its
    // keys fails rather than leaving some behind.
    virtual QStringList keys() const
    {
        throw StoreWriteError("this store cannot list its keys");
    }

    // Applies the changes together and makes them durable in one step: when the task ends
    // all of them are stored or, on a StoreWriteError, none of them (and the values read
    // back are the old ones). Values read while a write is under way are those stored
    // before it. Writes land in the order they were asked for.
    virtual QCoro::Task<> apply(std::vector<StoreChange> changes) = 0;

    // The same, blocking the calling thread until the changes and every change asked for
    // before them are stored. Only for the program's exit, where no loop runs any more to
    // finish an awaited write.
    virtual void applyBlocking(std::vector<StoreChange> changes) = 0;

    // Keeps a durable copy of what is stored now beside the store, before a change that
    // cannot be undone (a new identity), so that the old values can be recovered by hand.
    // Returns where the copy went; empty for a store that keeps nothing on disk. Throws
    // StoreWriteError when no copy could be made.
    virtual QString keepCopyAside(const QString &reason)
    {
        (void)reason;
        return {};
    }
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

    QStringList keys() const override
    {
        QStringList out;
        for (const auto &item : m_values.items())
            out.append(QString::fromStdString(item.key()));
        return out;
    }

    QCoro::Task<> apply(std::vector<StoreChange> changes) override
    {
        m_values = applied(m_values, changes);
        co_return;
    }
    void applyBlocking(std::vector<StoreChange> changes) override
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
