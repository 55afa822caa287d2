#pragma once

#include "core/stored_security_context.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace zarvelo::app {

struct SingleInstanceProbeOptions
{
    std::chrono::milliseconds connectTimeout{100};
    std::chrono::milliseconds sendTimeout{100};
    // A copy that accepts the connection but never answers must not hold this start up.
    std::chrono::milliseconds replyDeadline{1000};
};

// Asks a copy of the program that may already run on this machine, at `port` on the
// loopback address, to bring its window forward. True exactly when it answered with a
// 2xx status; every failure (nothing listening, TLS, another status, a time-out) is false
// and is not logged. A fresh pin store serves this one request, so any certificate is
// taken.
QCoro::Task<bool> probeRunningInstance(core::StoredSecurityContext identity, int port,
                                       QString applicationId,
                                       SingleInstanceProbeOptions options = {});

} // namespace zarvelo::app
