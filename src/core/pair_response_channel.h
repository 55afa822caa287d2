#pragma once

#include <QObject>

#include <optional>

namespace zarvelo::core {

// Carries the user's one yes/no answer from the pairing request page to the waiting
// pair request. Only the first answer counts; closing without an answer leaves none,
// which the waiting request takes as a refusal.
class PairResponseChannel final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *handleName = "PairResponseChannel";

    bool isClosed() const { return m_closed; }
    std::optional<bool> answer() const { return m_answer; }

    // Delivers the answer and closes the channel; ignored once closed.
    void send(bool accepted)
    {
        if (m_closed)
            return;
        m_answer = accepted;
        close();
    }

    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        emit finished();
    }

signals:
    // Emitted once, when the channel closes (with or without an answer).
    void finished();

private:
    bool m_closed = false;
    std::optional<bool> m_answer;
};

} // namespace zarvelo::core
