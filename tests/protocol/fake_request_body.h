/*
 * Plays a scripted request body to code that reads one, so a test can see how much was read and
 * how an end or a break is handled. The reader calls next() until it gets nullopt, or a Closed
 * error when breakAtEnd is set.
 */
#pragma once

#include "protocol/http/http_error.h"
#include "protocol/http/http_request.h"

#include <QByteArray>

#include <deque>
#include <optional>

namespace zarvelo::test {

// A request body that hands out scripted pieces, optionally announcing a length, and
// counts how many pieces were taken.
class FakeRequestBody final : public protocol::RequestBody
{
public:
    explicit FakeRequestBody(std::deque<QByteArray> pieces,
                             std::optional<std::uint64_t> declared = std::nullopt)
        : m_pieces(std::move(pieces))
        , m_declared(declared)
    {}

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (m_pieces.empty()) {
            if (breakAtEnd)
                throw protocol::HttpError(protocol::HttpError::Kind::Closed, "connection closed");
            co_return std::nullopt;
        }
        // Counted only when a piece is handed out; the closing nullopt or error adds nothing.
        ++taken;
        QByteArray piece = m_pieces.front();
        m_pieces.pop_front();
        co_return piece;
    }
    // Returned as scripted and not compared with the pieces, so a test can announce a length that
    // does not fit them.
    std::optional<std::uint64_t> declaredLength() const override { return m_declared; }
    // Stays false with breakAtEnd set even when no pieces are left, because such a body broke off
    // instead of ending.
    bool finished() const override { return m_pieces.empty() && !breakAtEnd; }

    int taken = 0;
    bool breakAtEnd = false;

private:
    std::deque<QByteArray> m_pieces;
    std::optional<std::uint64_t> m_declared;
};

} // namespace zarvelo::test
