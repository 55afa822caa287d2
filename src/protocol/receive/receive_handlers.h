#pragma once

#include "core/peer_dtos.h"
#include "protocol/receive/receive_controller.h"
#include "protocol/receive/receive_routes.h"

#include <chrono>
#include <functional>
#include <memory>

namespace zarvelo::protocol {

// How long a pair request waits for the user's answer once the page is closed (or, without
// a window, at all); silence counts as no.
inline constexpr std::chrono::milliseconds kPairAnswerTimeout{300'000};

// The receive side's four routes. `self` is this device as the running server describes
// it; the controller must outlive every request.
QCoro::Task<HttpResponse> handlePair(ReceiveController &controller, core::RegisterDto self,
                                     HttpRequest &request);
QCoro::Task<HttpResponse> handlePreUpload(ReceiveController &controller, HttpRequest &request);
QCoro::Task<HttpResponse> handleUpload(ReceiveController &controller, HttpRequest &request);
QCoro::Task<HttpResponse> handleCancel(ReceiveController &controller, HttpRequest &request);

// The receive routes as the route table plugs them in. `describe` gives this device's own
// description for the values of the running server (the pair reply carries it).
class ReceiveRouteHandlers final : public ReceiveRoutes
{
public:
    using Describe = std::function<core::RegisterDto(const RouteValues &)>;

    ReceiveRouteHandlers(std::shared_ptr<ReceiveController> controller, Describe describe);

    QCoro::Task<HttpResponse> handlePair(RouteValues values, HttpRequest &request) override;
    QCoro::Task<HttpResponse> handlePreUpload(RouteValues values, HttpRequest &request) override;
    QCoro::Task<HttpResponse> handleUpload(RouteValues values, HttpRequest &request) override;
    QCoro::Task<HttpResponse> handleCancel(RouteValues values, HttpRequest &request) override;
    QCoro::Task<> closeReceiveSession() override;

    ReceiveController &controller() { return *m_controller; }

private:
    std::shared_ptr<ReceiveController> m_controller;
    Describe m_describe;
};

// The receive side of the running program, made from the state container on first read.
// Reading it also plugs the routes into the server (from its next start on).
extern const core::Provider<ReceiveRouteHandlers> receiveRoutesProvider;

// Removes the temporary files that uploads cut off by a crash or power loss left in the
// receive folder (and its subfolders, never through links). Call it once at start,
// before the server accepts uploads: no session runs then. Never fails.
QCoro::Task<> removeInterruptedUploads(core::StateContainer &container);

// The pairing request page's answer: sent on the open prompt, which it closes. Nothing
// when no prompt is open or it was already answered; never fails.
void answerPairPrompt(ServerStateNotifier &serverState, bool answer);

} // namespace zarvelo::protocol
