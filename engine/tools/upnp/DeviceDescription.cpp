#include "engine/tools/upnp/DeviceDescription.h"

#include <tinyxml2.h>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlParser.h"
#include "engine/tools/upnp/TinyxmlElement.h"

namespace tools::upnp {

namespace {

using namespace core::common::log_names;
using tinyxml_element::get_text;

constexpr core::common::LogScope kDeviceDescriptionLog{"tools::upnp::UpnpServiceImpl::parseDeviceDescription"};
// A device without a usable connection service is told under this name.
constexpr core::common::LogScope kConnectionServiceLog{"tools::upnp::MapServiceImpl::parseDeviceDescription"};

constexpr const char* kDeviceChain[] = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:device:WANDevice:1",
    "urn:schemas-upnp-org:device:WANConnectionDevice:1",
};
constexpr int kLastLevel = 2;

bool StartsWithHttp(const std::string& text) {
    return text.size() >= 7 && core::common::CompareString(text.substr(0, 7), "http://", true) == 0;
}

}  // namespace

bool DeviceDescription::fail(const char* reason) {
    error = reason;
    return false;
}

bool DeviceDescription::fail(const core::common::LogScope& log, const char* reason) {
    log(kLogInfo, "%s", reason);
    return fail(reason);
}

bool DeviceDescription::parse(const std::string& body, const std::string& location) {
    device.reset();
    serviceType.clear();
    controlUrl.clear();
    error.clear();
    kDeviceDescriptionLog(kLogTrace, "%s", body.c_str());

    tinyxml2::XMLDocument document;
    if (document.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS)
        return fail(kDeviceDescriptionLog, "parse xml failed");
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr) return fail("parse xml failed no root element");

    std::string urlBase = get_text(root, "URLBase", std::string());
    if (!urlBase.empty() && urlBase.back() == '/') urlBase.pop_back();
    if (const auto* versionElement = root->FirstChildElement("specVersion")) {
        device.version =
            get_text(versionElement, "major", std::string()) + "." + get_text(versionElement, "minor", std::string());
    }

    const tinyxml2::XMLElement* connectionDevice = findDevice(root, 0);
    if (connectionDevice == nullptr) return fail("parse xml failed cannot find WANConnectionDevice");
    const tinyxml2::XMLElement* serviceList = connectionDevice->FirstChildElement("serviceList");
    if (serviceList == nullptr) return fail(kConnectionServiceLog, "parse xml failed cannot find serviceList");

    const tinyxml2::XMLElement* service = serviceList->FirstChildElement("service");
    for (; service != nullptr; service = service->NextSiblingElement()) {
        const std::string type = get_text(service, "serviceType", std::string());
        if (type == kIpConnection || type == kPppConnection) {
            serviceType = type;
            break;
        }
    }
    if (service == nullptr) return fail(kConnectionServiceLog, "parse xml failed connot find serviceType");

    const std::string control = get_text(service, "controlURL", std::string());
    if (control.empty()) return fail(kConnectionServiceLog, "parse xml failed control_url empty");
    return resolveControlUrl(urlBase, control, location);
}

bool DeviceDescription::resolveControlUrl(const std::string& urlBase, const std::string& control,
                                          const std::string& location) {
    if (StartsWithHttp(control)) {
        controlUrl = control;
        return true;
    }
    std::string joined = control;
    if (!urlBase.empty()) joined = urlBase + (control.front() == '/' ? "" : "/") + control;
    if (StartsWithHttp(joined)) {
        controlUrl = joined;
        return true;
    }
    std::string scheme;
    std::string host;
    unsigned port = 0;
    std::string directory;
    std::string path;
    core::common::ParseUrl(location, scheme, host, port, directory, path);
    if (host.empty()) return fail("parse xml failed location has no host");
    controlUrl = joined.front() == '/'
                     ? core::common::FormatString("http://%s:%u", host.c_str(), port) + joined
                     : core::common::FormatString("http://%s:%u%s/", host.c_str(), port, directory.c_str()) + joined;
    return true;
}

const tinyxml2::XMLElement* DeviceDescription::findDevice(const tinyxml2::XMLElement* element, int level) {
    if (element == nullptr) return nullptr;
    const tinyxml2::XMLElement* candidate = element->FirstChildElement("device");
    for (; candidate != nullptr; candidate = candidate->NextSiblingElement()) {
        if (level == 0) {
            device.friendlyName = get_text(candidate, "friendlyName", std::string());
            device.modelDescription = get_text(candidate, "modelDescription", std::string());
            device.modelName = get_text(candidate, "modelName", std::string());
            device.modelNumber = get_text(candidate, "modelNumber", std::string());
        }
        if (get_text(candidate, "deviceType", std::string()) != kDeviceChain[level]) continue;
        if (level == kLastLevel) return candidate;
        return findDevice(candidate->FirstChildElement("deviceList"), level + 1);
    }
    return nullptr;
}

}  // namespace tools::upnp
