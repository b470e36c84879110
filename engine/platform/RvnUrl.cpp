#include "engine/platform/RvnUrl.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Device.h"
#include "platform/net/UrlCoding.h"

RvnUrl::RvnUrl(const std::string& playUrl, int port, std::string other)
    // Only unreserved characters survive, so the play URL stays one query value.
    : url_(net::UrlCoding::percentEscape(playUrl)), port_(port), other_(std::move(other)) {}

std::string RvnUrl::createUrl(const std::string& path) const {
    std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/" + path + "?enc=" + enc_ + "&url=" + url_;
    if (!other_.empty()) url += "&" + other_;
    return url;
}

std::string RvnUrl::getDeviceParams() {
    const foundation::Device::Facts device = foundation::Device::current();
    return foundation::Base64::encodeText("product=" + device.systemName + "&platform=" + device.model +
                                          "&version=" + device.systemVersion);
}

std::string RvnUrl::getDeviceParams1() {
    const foundation::Device::Facts device = foundation::Device::current();
    return foundation::Base64::encodeText("model=" + device.model + "&version=" + device.systemVersion +
                                          "&mac=" + device.macAddress);
}
