#include "engine/tools/collector/ClientStage.h"

#include "engine/core/common/InetAddress.h"
#include "engine/core/supernode/Url.h"
#include "engine/tools/collector/ReportClient.h"

namespace tools::collector {

const char* ClientStage::NameOf(int32_t type) {
    switch (type) {
        case 0: return "init";
        case 1: return "chk";
        case 2: return "sel";
        case 3: return "rtm";
        case 5: return "pie";
        case 8: return "soc";
        case 11: return "gslb";
        case 12: return "cload";
        case 13: return "loc";
        case 19: return "upnp";
        default: return "unknow";
    }
}

void ClientStage::buildParams(ReportClient& client, core::supernode::Url& url) const {
    ClientBase::buildParams(client, url);
    if (client.namedReports()) {
        url.path = "/rvn";
        url.query["act"] = NameOf(type);
    } else {
        url.path = "/ClientStageInfo";
        url.query["act"] = std::to_string(type);
    }
    std::string ip;
    uint16_t port = 0;
    if (!endpoint.empty()) {
        const auto address = core::common::InetAddress::FromText(endpoint);
        if (!address.IsNone()) {
            ip = address.GetIpText();
            port = address.GetPort();
        }
    }
    url.query["err"] = std::to_string(error);
    url.query["utime"] = std::to_string(value / 1000);
    url.query["size1"] = std::to_string(triedCount);
    url.query["size2"] = std::to_string(loadedCount);
    url.query["ip"] = ip;
    url.query["port"] = std::to_string(port);
}

}  // namespace tools::collector
