#include "apps/demo-service/SelectorHandler.h"

#include <nlohmann/json.hpp>

namespace demo {

std::optional<DemoResponse> SelectorHandler::handle(const DemoRequest& request) {
    if (request.path != kPath) return std::nullopt;
    const std::string self = "127.0.0.1:" + std::to_string(servicePort_);
    nlohmann::json value = {
        {"trackerId", self},
        {"proxyId", self},
        {"rtmfpId", ""},
        {"maxPeers", kMaxPeers},
        {"urgentSize", 2},
        {"hbInterval", 3},
        {"protocols", {{"rtmfp", {{"disabled", true}}}, {"webrtc", {{"disabled", true}}}}},
    };
    const nlohmann::json reply = {{"result", "success"}, {"value", value}};
    return DemoResponse{200, "application/json; charset=utf-8", reply.dump()};
}

}  // namespace demo
