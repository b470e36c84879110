#include "engine/tools/upnp/SoapMessage.h"

#include <tinyxml2.h>

#include <vector>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/tools/upnp/MapInfo.h"
#include "engine/tools/upnp/TinyxmlElement.h"

namespace tools::upnp {

namespace {

using core::common::FormatString;
using namespace core::common::log_names;
using tinyxml_element::get_numeric;
using tinyxml_element::get_text;

constexpr LogScope kEntryLog{"tools::upnp::UpnpServiceImpl::parsePortMappingInfo"};
constexpr LogScope kAddressLog{"tools::upnp::UpnpServiceImpl::parseExternalIpAddress"};

// The first element called responseName anywhere in the reply, or null
// (logged) when the reply is not XML or has none.
const tinyxml2::XMLElement* FindResponse(tinyxml2::XMLDocument& document, const std::string& body,
                                         const char* responseName, const LogScope& log) {
    log(kLogTrace, "%s", body.c_str());
    if (document.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) {
        log(kLogInfo, "parse xml failed");
        return nullptr;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) {
        log(kLogInfo, "get xml root failed");
        return nullptr;
    }
    std::vector<const tinyxml2::XMLElement*> found;
    tinyxml_element::find_elements(root, responseName, found);
    if (found.empty()) {
        log(kLogInfo, "get node %s failed", responseName);
        return nullptr;
    }
    return found.front();
}

}  // namespace

std::string SoapMessage::Envelope(const std::string& action, const std::string& serviceType,
                                  const std::string& arguments) {
    return FormatString(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
        "<s:Body>\r\n"
        "<u:%s xmlns:u=\"%s\">\r\n"
        "%s</u:%s>\r\n"
        "</s:Body>\r\n"
        "</s:Envelope>\r\n",
        action.c_str(), serviceType.c_str(), arguments.c_str(), action.c_str());
}

std::string SoapMessage::ActionHeader(const std::string& action, const std::string& serviceType) {
    return FormatString("\"%s#%s\"", serviceType.c_str(), action.c_str());
}

std::string SoapMessage::EntryArguments(int index) {
    return FormatString("<NewPortMappingIndex>%d</NewPortMappingIndex>", index);
}

std::string SoapMessage::AddPortMappingArguments(const MapInfo& request) {
    return FormatString(
        "<NewRemoteHost></NewRemoteHost>\r\n"
        "<NewExternalPort>%u</NewExternalPort>\r\n"
        "<NewProtocol>%s</NewProtocol>\r\n"
        "<NewInternalPort>%u</NewInternalPort>\r\n"
        "<NewInternalClient>%s</NewInternalClient>\r\n"
        "<NewEnabled>1</NewEnabled>\r\n"
        "<NewPortMappingDescription>%s</NewPortMappingDescription>\r\n"
        "<NewLeaseDuration>%d</NewLeaseDuration>\r\n",
        static_cast<unsigned>(request.externalPort), request.protocol.c_str(),
        static_cast<unsigned>(request.internalPort), request.internalClient.c_str(), request.description.c_str(),
        static_cast<int>(request.leaseDuration));
}

std::string SoapMessage::DeletePortMappingArguments(const MapInfo& mapping) {
    return FormatString(
        "<NewRemoteHost></NewRemoteHost>\r\n"
        "<NewExternalPort>%u</NewExternalPort>\r\n"
        "<NewProtocol>%s</NewProtocol>\r\n",
        static_cast<unsigned>(mapping.externalPort), mapping.protocol.c_str());
}

bool SoapMessage::ParsePortMappingInfo(const std::string& body, MapInfo& entry) {
    tinyxml2::XMLDocument document;
    const auto* response = FindResponse(document, body, "u:GetGenericPortMappingEntryResponse", kEntryLog);
    if (response == nullptr) return false;
    entry.description = get_text(response, "NewPortMappingDescription", std::string());
    entry.externalPort = static_cast<uint16_t>(get_numeric(response, "NewExternalPort", 0));
    entry.internalPort = static_cast<uint16_t>(get_numeric(response, "NewInternalPort", 0));
    entry.protocol = get_text(response, "NewProtocol", std::string());
    entry.internalClient = get_text(response, "NewInternalClient", std::string());
    entry.enabled = get_numeric(response, "NewEnabled", 0);
    entry.leaseDuration = get_numeric(response, "NewLeaseDuration", 0);
    return true;
}

bool SoapMessage::ParseExternalIpAddress(const std::string& body, std::string& address) {
    tinyxml2::XMLDocument document;
    const auto* response = FindResponse(document, body, "u:GetExternalIPAddressResponse", kAddressLog);
    if (response == nullptr) return false;
    address = get_text(response, "NewExternalIPAddress", std::string());
    return true;
}

}  // namespace tools::upnp
