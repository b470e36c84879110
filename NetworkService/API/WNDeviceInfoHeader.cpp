#include "NetworkService/API/WNDeviceInfoHeader.h"

#include <utility>
#include <vector>

#include "NetworkService/Helpers/WNDeviceId.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Device.h"
#include "platform/net/HttpSession.h"
#include "platform/net/UrlCoding.h"

std::string WNDeviceInfoHeader::getDefaultHeader() {
    auto device = foundation::Device::current();
    auto& bundle = foundation::Bundle::main();
    const std::vector<std::pair<const char*, std::string>> fields = {
        {"buildModel", device.model},
        {"buildVersion", device.systemVersion},
        {"systemName", "iPad"},
        {"deviceId", WNDeviceId::keyChainValue()},
        {"deviceName", device.name},
        {"clientVersion", bundle.shortVersion()},
        {"clientName", bundle.name()},
        {"clientBuild", bundle.buildVersion()},
        {"nowTime", foundation::DateFormatter("yyyyMMddHHmmss").string(foundation::Date::now())},
    };
    std::string header;
    for (const auto& [name, value] : fields) {
        if (!header.empty()) header += '&';
        header += name;
        header += '=';
        header += net::UrlCoding::percentEscape(value);
    }
    return header;
}

void WNDeviceInfoHeader::install(net::HttpSession& session) {
    session.setRequestModifier([](net::HttpRequest& request) { request.headers.set(kHeaderName, getDefaultHeader()); });
}
