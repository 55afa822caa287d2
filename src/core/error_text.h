#pragma once

#include <QString>

#include <exception>

namespace zarvelo::core {

// The text of a caught failure, for logs and message bars.
QString errorText(const std::exception_ptr &failure);

} // namespace zarvelo::core
