#pragma once
#include <cstdint>

namespace json {
class Value;
}

namespace tools::collector {

// How the remote-support session asks its host (the local HTTP server) for
// the support information document it sends.
class SupportCallback {
public:
    virtual ~SupportCallback() = default;
    // params: what the document must hold ("needLogPipe", "logPipeLevel", ...).
    // newestTime: in, the newest log time already sent; out, the newest sent
    // now (engine microseconds).
    virtual void collectSupportInfo(const json::Value& params, json::Value& out, int64_t& newestTime) = 0;
};

}  // namespace tools::collector
