#pragma once

#include "protocol/http/http_error.h"
#include "protocol/http/https_client.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace zarvelo::protocol {

// A peer answered a request with a status outside 2xx.
class PeerReplyError : public std::runtime_error
{
public:
    explicit PeerReplyError(ClientReply reply);
    const ClientReply &reply() const { return m_reply; }
    int status() const { return m_reply.status; }

private:
    ClientReply m_reply;
};

// Throws PeerReplyError unless the reply is a success.
ClientReply requireSuccess(ClientReply reply);

// The text a failed peer request shows: "[403/TOKEN_INVALID] Invalid token" for a reply
// with a JSON message and code, "[404] Route not found" for a plain text reply, else the
// error's own description.
QString describeUploadError(const std::exception &error);
QString describeUploadError(std::exception_ptr error);

// A refused or broken TCP connection (the peer may have gone away), as opposed to a peer
// that answered.
bool isConnectionError(std::exception_ptr error);

// What a failed peer request says about itself: whether the request failed (the peer
// answered with an error or the transfer broke) rather than something else, and the
// peer's reply when it answered.
struct PeerRequestFailure
{
    bool requestError = false;
    std::optional<ClientReply> reply;

    int status() const { return reply ? reply->status : 0; }
};

PeerRequestFailure classifyPeerRequestFailure(std::exception_ptr error);

// The receiver refused an upload because its session is over: it stopped the session under a
// running upload (500 "Upload canceled") or holds none any more (409 "No session"), both with
// the code "SESSION_INVALID". Its cancel call may arrive after such a refusal, or never.
bool isReceiverSessionEnd(std::exception_ptr error);

} // namespace zarvelo::protocol
