#include "peer_routes.h"

namespace zarvelo::peer {

void registerPeerRoutes(PeerEnvironment &, protocol::Router &, const QString &, const QString &,
                        int)
{
    // The server's route table joins here once it exists on this branch: the info, hello,
    // pair, pre-upload, upload and cancel routes, with the cancel route's second branch
    // calling SendController::cancelFromReceiver and the pairing page answered from the
    // script. Until then the harness can only send.
}

} // namespace zarvelo::peer
