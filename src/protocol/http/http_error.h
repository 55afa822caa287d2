#pragma once

#include <stdexcept>
#include <string>

namespace zarvelo::protocol {

// A broken, timed-out or malformed exchange on the wire (either side).
class HttpError : public std::runtime_error
{
public:
    enum class Kind {
        Connect,
        Tls,
        PinMismatch,
        Timeout,
        Cancelled,
        Closed,
        Malformed,
        TooLarge,
    };

    HttpError(Kind kind, const std::string &message)
        : std::runtime_error(message)
        , m_kind(kind)
    {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace zarvelo::protocol
