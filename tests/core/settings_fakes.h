#pragma once

#include "core/key_value_store.h"
#include "core/locale_port.h"
#include "core/logger.h"
#include "core/security_context.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <vector>

namespace zarvelo::test {

// Remembers every language switch it is asked for, in order.
class RecordingLocalePort final : public core::LocalePort
{
public:
    QCoro::Task<> applyLocaleTag(QString tag) override
    {
        calls << QStringLiteral("applyLocaleTag(%1)").arg(tag);
        co_return;
    }
    QCoro::Task<> followDeviceLocale() override
    {
        calls << QStringLiteral("followDeviceLocale()");
        co_return;
    }
    QCoro::Task<> applyLocale(QString tag) override
    {
        calls << QStringLiteral("applyLocale(%1)").arg(tag);
        co_return;
    }

    QStringList calls;
};

// A store in memory that can be told to refuse writes, and that counts its writes.
class FakeStore final : public core::KeyValueStore
{
public:
    FakeStore() = default;
    explicit FakeStore(core::StoreValue object)
        : m_inner(std::move(object))
    {}

    std::optional<core::StoreValue> value(const QString &key) const override
    {
        return m_inner.value(key);
    }
    QStringList keys() const override { return m_inner.keys(); }
    QCoro::Task<> apply(std::vector<core::StoreChange> changes) override
    {
        applyBlocking(std::move(changes));
        co_return;
    }
    void applyBlocking(std::vector<core::StoreChange> changes) override
    {
        if (failWrites)
            throw core::StoreWriteError("disk full");
        writes.push_back(changes);
        m_inner.applyBlocking(std::move(changes));
    }
    QString keepCopyAside(const QString &reason) override
    {
        if (failKeep)
            throw core::StoreWriteError("read-only folder");
        keptAside.push_back({writes.size(), reason});
        return QStringLiteral("kept-%1").arg(keptAside.size());
    }
    const core::StoreValue &values() const { return m_inner.values(); }

    bool failWrites = false;
    bool failKeep = false;
    std::vector<std::vector<core::StoreChange>> writes;
    // Each copy kept aside: how many writes had landed before it, and why.
    std::vector<std::pair<std::size_t, QString>> keptAside;

private:
    core::MemoryKeyValueStore m_inner;
};

// Collects every log record while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        m_previous = core::Logger::setRootListener(
            [this](const core::LogRecord &record) { records.push_back(record); });
    }
    ~LogCapture() { core::Logger::setRootListener(std::move(m_previous)); }

    int warnings() const
    {
        int count = 0;
        for (const auto &record : records)
            count += record.level == core::LogLevel::Warning ? 1 : 0;
        return count;
    }
    QString allText() const
    {
        QString text;
        for (const auto &record : records)
            text += core::formatLogRecord(record).join(QLatin1Char('\n')) + QLatin1Char('\n');
        return text;
    }

    std::vector<core::LogRecord> records;

private:
    core::Logger::Listener m_previous;
};

// Runs a task to its end and rethrows its failure. QCoro::waitFor alone never returns
// when the task throws.
inline void await(QCoro::Task<> task)
{
    std::exception_ptr failure;
    QCoro::waitFor([](QCoro::Task<> inner, std::exception_ptr &out) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            out = std::current_exception();
        }
    }(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
}

// Making an RSA key takes a while; tests that only need some valid identity share one.
inline const core::StoredSecurityContext &sharedTestIdentity()
{
    static const core::StoredSecurityContext identity = core::generateSecurityContext();
    return identity;
}

} // namespace zarvelo::test
