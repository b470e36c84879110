#include "engine/tools/upnp/DefaultGateway.h"

#include <fstream>
#include <sstream>

#include "engine/core/common/StringFormat.h"

namespace tools::upnp {

bool DefaultGateway::Find(std::string& address) {
    std::ifstream file("/proc/net/route");
    if (!file) return false;
    std::stringstream table;
    table << file.rdbuf();
    return FromRouteTable(table.str(), address);
}

bool DefaultGateway::FromRouteTable(const std::string& table, std::string& address) {
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // column names
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interfaceName;
        std::string destination;
        std::string gateway;
        if (!(fields >> interfaceName >> destination >> gateway)) continue;
        if (destination != "00000000" || gateway.size() != 8) continue;
        unsigned long value = 0;
        try {
            size_t used = 0;
            value = std::stoul(gateway, &used, 16);
            if (used != gateway.size()) continue;
        } catch (const std::exception&) {
            continue;
        }
        if (value == 0) continue;
        // The kernel writes the address in the machine's (little-endian) order.
        address = core::common::FormatString("%lu.%lu.%lu.%lu", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                                             (value >> 24) & 0xFF);
        return true;
    }
    return false;
}

}  // namespace tools::upnp
