#pragma once

#include "core/pair_response_channel.h"
#include "core/record.h"
#include "core/session_records.h"

#include <memory>

namespace zarvelo::core {

// The listening HTTPS server as the state sees it. The server itself lives in the
// protocol layer, which the core must not depend on; it implements this interface.
class HttpServerHandle
{
public:
    static constexpr const char *handleName = "HttpServer";

    virtual ~HttpServerHandle() = default;

    // Stops listening and drops open connections.
    virtual void close() = 0;
};

// The running HTTPS server with its single incoming session and the pairing prompt
// that waits for the user, if any.
struct ServerState
{
    static constexpr const char *typeName = "ServerState";

    std::shared_ptr<HttpServerHandle> httpServer{};
    QString alias{};
    int port = 0;
    std::optional<ReceiveSessionState> session{};
    std::optional<QString> pairFingerprint{};
    // Null when no pairing prompt waits.
    std::shared_ptr<PairResponseChannel> pairResponseHandler{};

    static auto fields()
    {
        return std::make_tuple(field("httpServer", &ServerState::httpServer),
                               field("alias", &ServerState::alias),
                               field("port", &ServerState::port),
                               field("session", &ServerState::session),
                               field("pairFingerprint", &ServerState::pairFingerprint),
                               field("pairResponseHandler", &ServerState::pairResponseHandler));
    }

    bool operator==(const ServerState &) const = default;

    ZARVELO_WITH(ServerState, HttpServer, httpServer)
    ZARVELO_WITH(ServerState, Alias, alias)
    ZARVELO_WITH(ServerState, Port, port)
    ZARVELO_WITH(ServerState, Session, session)
    ZARVELO_WITH(ServerState, PairFingerprint, pairFingerprint)
    ZARVELO_WITH(ServerState, PairResponseHandler, pairResponseHandler)
};

} // namespace zarvelo::core
