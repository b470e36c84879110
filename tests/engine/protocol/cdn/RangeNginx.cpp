#include "tests/engine/protocol/cdn/RangeNginx.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace protocoltest {

namespace {

supernodetest::NginxTestServer::Site RangeSite() {
    supernodetest::NginxTestServer::Site site;
    site.defaultType = "application/octet-stream";
    site.httpDirectives = [](const std::string& d) {
        return "  log_format ranges '$request_uri|$http_range|$status|$connection';\n"
               "  access_log " +
               d + "/access.log ranges;\n";
    };
    site.locations = [](const std::string& d) {
        return "    location /slow/ { alias " + d +
               "/www/; limit_rate 16k; sendfile off; "
               "output_buffers 1 4k; }\n"
               "    location /whole/ { alias " +
               d + "/www/; max_ranges 0; }\n";
    };
    return site;
}

}  // namespace

RangeNginx::RangeNginx() : server_(RangeSite()) {}

std::vector<RangeNginx::Entry> RangeNginx::AccessLog(size_t expected) const {
    std::vector<Entry> entries;
    for (int attempt = 0; attempt < 100; ++attempt) {
        entries = ReadAccessLog();
        if (entries.size() >= expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return entries;
}

std::vector<RangeNginx::Entry> RangeNginx::ReadAccessLog() const {
    std::vector<Entry> entries;
    std::istringstream lines(testsupport::readFile(server_.dir() / "access.log"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t last = line.rfind('|');
        const size_t first = line.find('|');
        const size_t second = last == std::string::npos || last == 0 ? std::string::npos : line.rfind('|', last - 1);
        if (first == std::string::npos || second == std::string::npos || second <= first) continue;
        entries.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                           std::atoi(line.c_str() + second + 1), line.substr(last + 1)});
    }
    // The start-up probe is not one of the test's requests.
    if (!entries.empty() && entries.front().target == "/") entries.erase(entries.begin());
    return entries;
}

}  // namespace protocoltest
