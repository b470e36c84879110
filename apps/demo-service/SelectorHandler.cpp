#include "apps/demo-service/SelectorHandler.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/foundation/Asio.h"
#include "platform/foundation/Numbers.h"

namespace demo {

bool P2pOffer::setProtocols(const std::string& list) {
    bool withWebsocket = false;
    bool withRtmfp = false;
    std::istringstream names(list);
    for (std::string name; std::getline(names, name, ',');) {
        if (name == "websocket")
            withWebsocket = true;
        else if (name == "rtmfp")
            withRtmfp = true;
        else
            return false;
    }
    if (!withWebsocket && !withRtmfp) return false;
    websocket = withWebsocket;
    rtmfp = withRtmfp;
    return true;
}

bool P2pOffer::setRtmfpServer(const std::string& address) {
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = address.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    boost::system::error_code error;
    const auto ip = boost::asio::ip::make_address(host, error);
    if (error || !ip.is_loopback()) return false;
    const auto port = foundation::portFromText(address.substr(colon + 1));
    if (!port || *port == 0) return false;
    rtmfpServer = address;
    return true;
}

std::optional<DemoResponse> SelectorHandler::handle(const DemoRequest& request) {
    if (request.path != kPath) return std::nullopt;
    const std::string self = "127.0.0.1:" + std::to_string(servicePort_);
    nlohmann::json protocols = {{"rtmfp", {{"disabled", !offer_.rtmfp}}}, {"webrtc", {{"disabled", true}}}};
    if (!offer_.websocket) protocols["websocket"] = {{"disabled", true}};
    nlohmann::json value = {
        {"trackerId", self},      {"proxyId", self}, {"rtmfpId", offer_.rtmfp ? offer_.rtmfpServer : ""},
        {"maxPeers", kMaxPeers},  {"urgentSize", 2}, {"hbInterval", 3},
        {"protocols", protocols},
    };
    const nlohmann::json reply = {{"result", "success"}, {"value", value}};
    return DemoResponse{200, "application/json; charset=utf-8", reply.dump()};
}

}  // namespace demo
