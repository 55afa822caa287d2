#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zarvelo::core {

// Byte counts for people, in units of 1024: "B" and "KB" without decimals, "MB" and
// "GB" with one; a value halfway between two shown values goes to the larger one.
QString formatFileSize(qint64 bytes);

// The last segment of a path written with either separator; empty when the path
// ends with a separator.
QString fileNameOf(const QString &path);

// Completes after the given number of milliseconds on the event loop.
QCoro::Task<> delayMilliseconds(int milliseconds);

template <typename T>
bool isNotNull(const std::optional<T> &value)
{
    return value.has_value();
}

template <typename T>
bool isNotNull(const T *value)
{
    return value != nullptr;
}

template <typename T>
bool isNotNull(const std::shared_ptr<T> &value)
{
    return value != nullptr;
}

} // namespace zarvelo::core
