#pragma once

#include "core/state_container.h"
#include "core/ui_port.h"
#include "peer/discovery_hooks.h"
#include "peer/home_startup.h"
#include "protocol/receive/receive_controller.h"
#include "protocol/send/send_controller.h"
#include "protocol/server/peer_route_ports.h"
#include "protocol/server/server_notifier.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace zarvelo::peer {

// What differs between the program and a peer without a window.
struct PeerPorts
{
    std::shared_ptr<core::UiPort> ui;
    // What the show route brings forward.
    std::shared_ptr<protocol::AppWindowPort> window;
    // Ends the peer when the system asks it to (the program: its window, and with it itself).
    std::function<QCoro::Task<void>()> endWindow;
};

// The composition root: builds one whole peer into a container, each part from the parts
// built before it, so the order is the code's and not the order in which anyone reads a
// provider. In turn: the start-up values (settings, identity, device), the two ports, the
// favourites and the registry with its probes, progress and history, the send sessions,
// the receive session with the sends as its cancel fall-back, DNS-SD, the server with every
// route and DNS-SD tied to its start and stop, multicast, the scans and the network watch.
// The program and the test peer both build this; they differ only in `PeerPorts`.
class PeerRoot
{
public:
    // `container` must hold the start-up values (the settings store, the identity and the
    // raw device information) and outlive the root.
    PeerRoot(core::StateContainer &container, PeerPorts ports);
    ~PeerRoot();

    core::StateContainer &container() const { return m_container; }
    protocol::ServerNotifier &server() const { return *m_server; }
    protocol::SendController &sends() const { return *m_sends; }
    protocol::ReceiveController &receive() const { return *m_receive; }
    const DiscoveryHooks &hooks() const { return m_hooks; }

    // The start once the peer is on screen (or at once without a screen): the network
    // watch, the server, the first scan, the autostart entry on a desktop and the power
    // events. Every step does nothing once `guard` is gone; delays run on its thread.
    HomeStartupSteps homeStartupSteps(QObject *guard) const;

private:
    core::StateContainer &m_container;
    PeerPorts m_ports;
    std::shared_ptr<protocol::SendController> m_sends;
    std::shared_ptr<protocol::ReceiveController> m_receive;
    std::shared_ptr<protocol::ServerNotifier> m_server;
    DiscoveryHooks m_hooks;
};

} // namespace zarvelo::peer
