#pragma once

#include "core/record_codecs.h"

#include <concepts>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// Every record is a plain struct that describes itself once: its type name and one
// table of fields (name = JSON key, member, default). That table drives the JSON
// mapping, the hash and the text form, so adding a field cannot leave one of them
// behind. Equality is the struct's own (`= default`).

namespace zarvelo::core {

template <typename R, typename T>
struct Field
{
    const char *name;
    T R::*member;
    // Taken when the key is absent or null; without one, an absent key is an error
    // unless the field can hold none.
    std::optional<T> defaultValue;
};

template <typename R, typename T>
Field<R, T> field(const char *name, T R::*member)
{
    return Field<R, T>{name, member, std::nullopt};
}

template <typename R, typename T, typename D>
Field<R, T> field(const char *name, T R::*member, D defaultValue)
{
    return Field<R, T>{name, member, T(std::move(defaultValue))};
}

template <typename R>
concept Record = requires {
    { R::typeName } -> std::convertible_to<const char *>;
    R::fields();
};

template <Record R>
Json recordToJson(const R &record);
template <Record R>
R recordFromJson(const Json &object);
template <Record R>
std::size_t recordHash(const R &record);
template <Record R>
QString recordText(const R &record);

// A record may replace a piece of the generic behaviour with members of its own:
// `toMap`/`fromMap` (JSON), `hashValue` and `toText`. These pick the record's own
// member when there is one.
template <Record R>
Json toJsonValue(const R &record)
{
    if constexpr (requires { record.toMap(); })
        return record.toMap();
    else
        return recordToJson(record);
}

template <Record R>
R fromJsonValue(const Json &object)
{
    if constexpr (requires { R::fromMap(object); })
        return R::fromMap(object);
    else
        return recordFromJson<R>(object);
}

template <Record R>
std::size_t hashOf(const R &record)
{
    if constexpr (requires { record.hashValue(); })
        return record.hashValue();
    else
        return recordHash(record);
}

template <Record R>
QString textOf(const R &record)
{
    if constexpr (requires { record.toText(); })
        return record.toText();
    else
        return recordText(record);
}

template <Record R>
struct ValueCodec<R>
{
    static Json toJson(const R &v) { return toJsonValue(v); }
    static R fromJson(const Json &j)
    {
        if (!j.is_object())
            throw record_detail::WrongType{"a JSON object"};
        return fromJsonValue<R>(j);
    }
    static std::size_t hash(const R &v) { return hashOf(v); }
    static QString text(const R &v) { return textOf(v); }
};

template <typename R, typename T>
void writeField(Json &object, const R &record, const Field<R, T> &f)
{
    object[f.name] = ValueCodec<T>::toJson(record.*f.member);
}

template <typename R, typename T>
void readField(R &record, const Field<R, T> &f, const Json &object)
{
    auto it = object.find(f.name);
    if (it == object.end() || it->is_null()) {
        if (f.defaultValue) {
            record.*f.member = *f.defaultValue;
            return;
        }
        if constexpr (record_detail::IsOptional<T>::value) {
            record.*f.member = std::nullopt;
            return;
        } else {
            throw RecordDecodeError(R::typeName, f.name, "the key is missing or null");
        }
    }
    try {
        record.*f.member = ValueCodec<T>::fromJson(*it);
    } catch (const record_detail::WrongType &wrong) {
        throw RecordDecodeError(R::typeName, f.name, "the value is not " + wrong.expected);
    }
}

template <Record R>
void requireObject(const Json &object)
{
    if (!object.is_object())
        throw RecordDecodeError(R::typeName, std::string(), "the value is not a JSON object");
}

template <Record R>
Json recordToJson(const R &record)
{
    Json out = Json::object();
    std::apply([&](const auto &...f) { (writeField(out, record, f), ...); }, R::fields());
    return out;
}

template <Record R>
R recordFromJson(const Json &object)
{
    requireObject<R>(object);
    R record{};
    std::apply([&](const auto &...f) { (readField(record, f, object), ...); }, R::fields());
    return record;
}

template <Record R>
std::size_t recordHash(const R &record)
{
    std::size_t seed = qHash(QLatin1String(R::typeName), 0);
    std::apply(
        [&](const auto &...f) {
            ((seed = record_detail::combineHash(
                  seed, ValueCodec<std::remove_cvref_t<decltype(record.*f.member)>>::hash(
                            record.*f.member))),
             ...);
        },
        R::fields());
    return seed;
}

template <Record R>
QString recordText(const R &record)
{
    QString out = QLatin1String(R::typeName) + QLatin1Char('(');
    bool first = true;
    const auto add = [&](const char *name, const QString &value) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QLatin1String(name) + QStringLiteral(": ") + value;
    };
    std::apply(
        [&](const auto &...f) {
            (add(f.name, ValueCodec<std::remove_cvref_t<decltype(record.*f.member)>>::text(
                             record.*f.member)),
             ...);
        },
        R::fields());
    return out + QLatin1Char(')');
}

// Compact JSON text of a JSON value, as stored in the settings and sent to peers.
QString jsonText(const Json &value);

// Parses JSON text; malformed text fails with a RecordDecodeError that names the record.
Json parseJsonText(const QString &text, const char *recordName);

// Lets test failures and log lines print records in their text form.
template <Record R>
std::ostream &operator<<(std::ostream &out, const R &record)
{
    return out << textOf(record).toStdString();
}

} // namespace zarvelo::core

template <zarvelo::core::Record R>
struct std::hash<R>
{
    std::size_t operator()(const R &record) const { return zarvelo::core::hashOf(record); }
};

// A named change on a copy: `favorite.withEditedAlias(std::nullopt)` clears the field,
// leaving the record it was called on as it was. Place after the member's declaration.
#define ZARVELO_WITH(Type, Name, member)                                                           \
    [[nodiscard]] Type with##Name(decltype(member) value) const                                    \
    {                                                                                              \
        Type copy = *this;                                                                         \
        copy.member = std::move(value);                                                            \
        return copy;                                                                               \
    }
