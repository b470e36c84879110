#include "engine/tools/upnp/SsdpMessage.h"

#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/supernode/HttpHead.h"

namespace tools::upnp {

namespace {

using namespace core::common::log_names;

constexpr core::common::LogScope kSsdpMessageLog{"tools::upnp::UpnpServiceImpl::processSearchResult"};

}  // namespace

std::string SsdpMessage::SearchRequest(const std::string& host, uint16_t port) {
    std::string request = core::common::FormatString(
        "M-SEARCH * HTTP/1.1\r\n"
        "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
        "MX: 3\r\n"
        "Man:\"ssdp:discover\"\r\n"
        "HOST: %s:%u\r\n"
        "\r\n",
        host.c_str(), static_cast<unsigned>(port));
    request.push_back('\0');
    return request;
}

bool SsdpMessage::ParseReply(std::string_view reply, std::map<std::string, std::string>& headers) {
    const std::string text(reply);
    kSsdpMessageLog(kLogTrace, "IGD response %s", text.c_str());
    core::supernode::HttpHead head;
    if (!head.Read(reply)) {
        kSsdpMessageLog(kLogInfo, "headerLines empty ");
        return false;
    }
    if (head.start.size() != 3) {
        kSsdpMessageLog(kLogInfo, "split headerLines failed");
        return false;
    }
    for (auto& [name, value] : head.fields) headers[name] = std::move(value);
    return true;
}

}  // namespace tools::upnp
