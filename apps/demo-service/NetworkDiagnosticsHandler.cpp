#include "apps/demo-service/NetworkDiagnosticsHandler.h"

#include <cctype>

namespace demo {

namespace {

// The callback name is echoed into the answer: only a plain identifier is.
bool isIdentifier(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

}  // namespace

std::optional<DemoResponse> NetworkDiagnosticsHandler::handle(const DemoRequest& request) {
    const bool remoteIP = request.path == kRemoteIPPath;
    if (!remoteIP && request.path != kLocalDNSPath) return std::nullopt;
    auto callback = request.queryValue("c").value_or("");
    if (!isIdentifier(callback)) callback = remoteIP ? "setRemoteIP" : "setLocalDNS";
    return DemoResponse{200, "text/javascript; charset=utf-8",
                        callback + "(" + (remoteIP ? kRemoteIP : kLocalDNS) + ")"};
}

}  // namespace demo
