#pragma once

#include "protocol/http/http_error.h"
#include "protocol/http/https_client.h"

#include <functional>
#include <vector>

namespace zarvelo::test {

// A peer that answers from a script: every request is recorded, and `answer` decides the
// reply (or throws an HttpError to play a broken connection).
class FakePeerHttpClient : public protocol::PeerHttpClient
{
public:
    using Answer = std::function<protocol::ClientReply(const protocol::ClientRequest &)>;

    explicit FakePeerHttpClient(Answer answer = {})
        : m_answer(std::move(answer))
    {}

    QCoro::Task<protocol::ClientReply> send(protocol::ClientRequest request) override
    {
        requests.push_back(request);
        if (!m_answer)
            throw protocol::HttpError(protocol::HttpError::Kind::Connect, "no peer scripted");
        co_return m_answer(request);
    }

    void setAnswer(Answer answer) { m_answer = std::move(answer); }

    std::vector<protocol::ClientRequest> requests;

private:
    Answer m_answer;
};

} // namespace zarvelo::test
