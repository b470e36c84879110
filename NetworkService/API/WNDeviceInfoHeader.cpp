#include "NetworkService/API/WNDeviceInfoHeader.h"

#include <utility>
#include <vector>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/foundation/Bundle.h"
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
        {"deviceId", WNUtitiesMethod::keyChainValue()},
        {"deviceName", device.name},
        {"clientVersion", bundle.shortVersion()},
        {"clientName", bundle.name()},
        {"clientBuild", bundle.buildVersion()},
        {"nowTime", WNUtitiesMethod::dateStringFromDate(foundation::Date::now(), "yyyyMMddHHmmss")},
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
