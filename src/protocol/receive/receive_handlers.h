#pragma once

#include "core/peer_dtos.h"
#include "protocol/receive/receive_controller.h"
#include "protocol/server/route_table.h"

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

// This device's own description for the values of the running server (the pair reply
// carries it).
using DescribeSelf = std::function<core::RegisterDto(const RouteValues &)>;

// The pair, pre-upload, upload and cancel routes of `controller` in `handlers`.
void addReceiveRoutes(RouteHandlers &handlers, std::shared_ptr<ReceiveController> controller,
                      DescribeSelf describe);

// Removes the temporary files that uploads cut off by a crash or power loss left in the
// receive folder (and its subfolders, never through links). Call it once at start,
// before the server accepts uploads: no session runs then. Never fails.
QCoro::Task<> removeInterruptedUploads(core::StateContainer &container);

// The pairing request page's answer: sent on the open prompt, which it closes. Nothing
// when no prompt is open or it was already answered; never fails.
void answerPairPrompt(ServerStateNotifier &serverState, bool answer);

} // namespace zarvelo::protocol
