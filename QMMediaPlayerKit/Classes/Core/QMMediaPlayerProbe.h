#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "platform/net/AnswerLimits.h"

namespace net {
struct HttpResult;
}

// One GET of the kit's small service probes (server time, engine state,
// network diagnostics, the network check after a failure): no local cache,
// the given time-out in seconds, any status accepted, bodies above maxBytes
// refused. The answer is handed over on the transfer thread.
void QMMediaPlayerProbe(const std::string& url, double timeout, std::function<void(const net::HttpResult&)> done,
                        size_t maxBytes = net::AnswerLimits::kData);
