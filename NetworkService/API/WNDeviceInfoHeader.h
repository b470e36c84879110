#pragma once
#include <string>

namespace net {
class HttpSession;
}

// The DEVICE_INFO header that every request of the application carries: the
// device and the build, as "buildModel=...&buildVersion=...&...&nowTime=...".
// Each value is percent-escaped, so no device name or version text can add
// a field, split a value or start a new header line.
class WNDeviceInfoHeader {
public:
    static constexpr const char* kHeaderName = "DEVICE_INFO";

    // Filled fresh for each request (nowTime is "yyyyMMddHHmmss", device time zone).
    static std::string getDefaultHeader();
    // Makes every request of the session carry the header (replacing an earlier one).
    static void install(net::HttpSession& session);
};
