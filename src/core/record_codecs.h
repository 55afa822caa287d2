#pragma once

#include "core/enums.h"
#include "core/ordered_map.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// How single values are written to JSON, read back, hashed and printed.

namespace zarvelo::core {

using Json = nlohmann::ordered_json;

// A record could not be read from JSON. Names the record and the key concerned (the
// key is empty when the value as a whole was not a JSON object).
class RecordDecodeError : public std::runtime_error
{
public:
    RecordDecodeError(std::string record, std::string key, const std::string &problem);

    const std::string &record() const { return m_record; }
    const std::string &key() const { return m_key; }

private:
    std::string m_record;
    std::string m_key;
};

// Live objects inside state records (the listening server, a cancellation handle, a
// reply channel) are held by shared pointer, compare by identity and print by the
// name their interface declares.
template <typename T>
concept Handle = requires {
    { T::handleName } -> std::convertible_to<const char *>;
};

namespace record_detail {

// Thrown by the value readers; the record reader turns it into a RecordDecodeError
// that names the record and key.
struct WrongType
{
    std::string expected;
};

inline std::size_t combineHash(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

inline constexpr std::size_t kNoneHash = 0x5bd1e995;

inline std::string toUtf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

inline QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

template <typename T>
struct IsOptional : std::false_type
{};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{};

QString doubleText(double value);
QString dateTimeText(const QDateTime &time);
QDateTime dateTimeFromJson(const Json &value);

} // namespace record_detail

template <typename T>
struct ValueCodec;

template <>
struct ValueCodec<QString>
{
    static Json toJson(const QString &v) { return record_detail::toUtf8(v); }
    static QString fromJson(const Json &j)
    {
        if (!j.is_string())
            throw record_detail::WrongType{"a text"};
        return record_detail::fromUtf8(j.get_ref<const std::string &>());
    }
    static std::size_t hash(const QString &v) { return qHash(v, 0); }
    static QString text(const QString &v) { return v; }
};

template <>
struct ValueCodec<bool>
{
    static Json toJson(bool v) { return v; }
    static bool fromJson(const Json &j)
    {
        if (!j.is_boolean())
            throw record_detail::WrongType{"a boolean"};
        return j.get<bool>();
    }
    static std::size_t hash(bool v) { return v ? 1231 : 1237; }
    static QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
};

template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool>)
struct ValueCodec<T>
{
    static Json toJson(T v) { return v; }
    // Only JSON integers are integers: 1.0, "1" and true are not.
    static T fromJson(const Json &j)
    {
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<T>::max()))
                throw record_detail::WrongType{"an integer in range"};
            return T(u);
        }
        if (j.is_number_integer()) {
            const auto s = j.get<std::int64_t>();
            if (s < std::int64_t(std::numeric_limits<T>::min())
                || (s > 0 && std::uint64_t(s) > std::uint64_t(std::numeric_limits<T>::max())))
                throw record_detail::WrongType{"an integer in range"};
            return T(s);
        }
        throw record_detail::WrongType{"an integer"};
    }
    static std::size_t hash(T v) { return std::hash<T>{}(v); }
    static QString text(T v) { return QString::number(v); }
};

template <>
struct ValueCodec<double>
{
    static Json toJson(double v) { return v; }
    static double fromJson(const Json &j)
    {
        if (!j.is_number())
            throw record_detail::WrongType{"a number"};
        return j.get<double>();
    }
    static std::size_t hash(double v) { return std::hash<double>{}(v == 0.0 ? 0.0 : v); }
    static QString text(double v) { return record_detail::doubleText(v); }
};

// UTC ISO-8601 with milliseconds and "Z" on write; on read an ISO-8601 text, or a
// number of milliseconds since the epoch taken as local time. A time outside the UTC years
// 1 to 9999 fails the read: it has no such written form that reads back.
template <>
struct ValueCodec<QDateTime>
{
    static Json toJson(const QDateTime &v)
    {
        if (!v.isValid())
            return nullptr;
        return record_detail::toUtf8(record_detail::dateTimeText(v));
    }
    static QDateTime fromJson(const Json &j) { return record_detail::dateTimeFromJson(j); }
    static std::size_t hash(const QDateTime &v)
    {
        return v.isValid() ? std::hash<qint64>{}(v.toMSecsSinceEpoch()) : record_detail::kNoneHash;
    }
    static QString text(const QDateTime &v) { return record_detail::dateTimeText(v); }
};

template <>
struct ValueCodec<QByteArray>
{
    static Json toJson(const QByteArray &v)
    {
        Json out = Json::array();
        for (char c : v)
            out.push_back(int(static_cast<unsigned char>(c)));
        return out;
    }
    static QByteArray fromJson(const Json &j)
    {
        if (!j.is_array())
            throw record_detail::WrongType{"a list of bytes"};
        QByteArray out;
        out.reserve(qsizetype(j.size()));
        for (const Json &item : j) {
            if (!item.is_number_integer() || item.get<std::int64_t>() < 0
                || item.get<std::int64_t>() > 255)
                throw record_detail::WrongType{"a list of bytes"};
            out.append(char(item.get<int>()));
        }
        return out;
    }
    static std::size_t hash(const QByteArray &v) { return qHash(v, 0); }
    static QString text(const QByteArray &v) { return QStringLiteral("<%1 bytes>").arg(v.size()); }
};

template <NamedEnum E>
struct ValueCodec<E>
{
    static Json toJson(E v) { return record_detail::toUtf8(enumName(v)); }
    // An unknown name (or a value that is no text) falls back where the enumeration
    // has a fallback; otherwise it cannot be read.
    static E fromJson(const Json &j)
    {
        if (j.is_string()) {
            if (auto v = enumFromName<E>(std::string_view(j.get_ref<const std::string &>())))
                return *v;
        }
        if constexpr (EnumInfo<E>::fallback.has_value())
            return *EnumInfo<E>::fallback;
        else
            throw record_detail::WrongType{"a known " + std::string(EnumInfo<E>::typeName)};
    }
    static std::size_t hash(E v) { return std::hash<int>{}(static_cast<int>(v)); }
    static QString text(E v) { return enumText(v); }
};

template <typename T>
struct ValueCodec<std::optional<T>>
{
    static Json toJson(const std::optional<T> &v)
    {
        return v ? ValueCodec<T>::toJson(*v) : Json(nullptr);
    }
    static std::optional<T> fromJson(const Json &j)
    {
        if (j.is_null())
            return std::nullopt;
        return ValueCodec<T>::fromJson(j);
    }
    static std::size_t hash(const std::optional<T> &v)
    {
        return v ? record_detail::combineHash(1, ValueCodec<T>::hash(*v))
                 : record_detail::kNoneHash;
    }
    static QString text(const std::optional<T> &v)
    {
        return v ? ValueCodec<T>::text(*v) : QStringLiteral("null");
    }
};

namespace record_detail {

template <typename List>
struct ListCodec
{
    using Item = typename List::value_type;
    static Json toJson(const List &v)
    {
        Json out = Json::array();
        for (const auto &item : v)
            out.push_back(ValueCodec<Item>::toJson(item));
        return out;
    }
    static List fromJson(const Json &j)
    {
        if (!j.is_array())
            throw WrongType{"a list"};
        List out;
        for (const Json &item : j)
            out.push_back(ValueCodec<Item>::fromJson(item));
        return out;
    }
    static std::size_t hash(const List &v)
    {
        std::size_t seed = 17;
        for (const auto &item : v)
            seed = combineHash(seed, ValueCodec<Item>::hash(item));
        return seed;
    }
    static QString text(const List &v, QChar open = u'[', QChar close = u']')
    {
        QString out(open);
        bool first = true;
        for (const auto &item : v) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += ValueCodec<Item>::text(item);
        }
        return out + close;
    }
};

} // namespace record_detail

template <typename T>
struct ValueCodec<std::vector<T>> : record_detail::ListCodec<std::vector<T>>
{};

template <typename T>
struct ValueCodec<QList<T>> : record_detail::ListCodec<QList<T>>
{};

template <typename T>
struct ValueCodec<std::set<T>>
{
    static Json toJson(const std::set<T> &v)
    {
        return record_detail::ListCodec<std::set<T>>::toJson(v);
    }
    static std::set<T> fromJson(const Json &j)
    {
        if (!j.is_array())
            throw record_detail::WrongType{"a list"};
        std::set<T> out;
        for (const Json &item : j)
            out.insert(ValueCodec<T>::fromJson(item));
        return out;
    }
    // Members are summed so that the hash does not depend on their order.
    static std::size_t hash(const std::set<T> &v)
    {
        std::size_t sum = 31;
        for (const auto &item : v)
            sum += ValueCodec<T>::hash(item);
        return sum;
    }
    static QString text(const std::set<T> &v)
    {
        return record_detail::ListCodec<std::set<T>>::text(v, u'{', u'}');
    }
};

template <typename V>
struct ValueCodec<OrderedMap<QString, V>>
{
    using Map = OrderedMap<QString, V>;
    static Json toJson(const Map &v)
    {
        Json out = Json::object();
        // The map's keys are unique already, so they are appended as they come: a lookup in
        // the object searches its members one by one, which made a map of a thousand
        // entries (the files of a send) cost half a million comparisons. Only a key that is
        // no valid text, whose UTF-8 form another key may share, is looked up as before.
        auto &members =
            static_cast<Json::object_t::Container &>(out.get_ref<Json::object_t &>());
        members.reserve(std::size_t(v.size()));
        for (const auto &[key, value] : v) {
            if (key.isValidUtf16())
                members.emplace_back(record_detail::toUtf8(key), ValueCodec<V>::toJson(value));
            else
                out[record_detail::toUtf8(key)] = ValueCodec<V>::toJson(value);
        }
        return out;
    }
    static Map fromJson(const Json &j)
    {
        if (!j.is_object())
            throw record_detail::WrongType{"a JSON object"};
        Map out;
        for (auto it = j.begin(); it != j.end(); ++it)
            out.insert_or_assign(record_detail::fromUtf8(it.key()),
                                 ValueCodec<V>::fromJson(it.value()));
        return out;
    }
    // Entries are summed so that the hash does not depend on their order.
    static std::size_t hash(const Map &v)
    {
        std::size_t sum = 37;
        for (const auto &[key, value] : v)
            sum += record_detail::combineHash(ValueCodec<QString>::hash(key),
                                              ValueCodec<V>::hash(value));
        return sum;
    }
    static QString text(const Map &v)
    {
        QString out(u'{');
        bool first = true;
        for (const auto &[key, value] : v) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += key + QStringLiteral(": ") + ValueCodec<V>::text(value);
        }
        return out + u'}';
    }
};

template <Handle T>
struct ValueCodec<std::shared_ptr<T>>
{
    static std::size_t hash(const std::shared_ptr<T> &v)
    {
        return std::hash<const void *>{}(v.get());
    }
    static QString text(const std::shared_ptr<T> &v)
    {
        return v ? QStringLiteral("Instance of '%1'").arg(QLatin1String(T::handleName))
                 : QStringLiteral("null");
    }
};

} // namespace zarvelo::core
