#pragma once

#include "protocol/server/peer_routes.h"
#include "protocol/receive/receive_routes.h"
#include "protocol/http/router.h"

#include <memory>

namespace zarvelo::protocol {

// Puts the peer API on a fresh router, in its order: info, hello, pair, notify, pre-upload,
// upload, cancel, show. The handlers keep `values` and share ownership of the route
// objects, so a handler still running after a stop never outlives what it calls. The four
// receive routes are left out while `receive` is null.
void registerRoutes(Router &router, const RouteValues &values, std::shared_ptr<PeerRoutes> peer,
                    std::shared_ptr<ReceiveRoutes> receive);

} // namespace zarvelo::protocol
