#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tools::upnp {

// The search for an Internet Gateway Device and the reading of its reply.
class SsdpMessage {
public:
    // The M-SEARCH datagram addressed to host:port, ended by one zero byte
    // as gateways have always been sent it.
    static std::string SearchRequest(const std::string& host, uint16_t port);
    // Reads the reply's lines into headers (names trimmed and lower-cased,
    // values trimmed). False when there is no line or the first line is
    // not a status line of three fields.
    static bool ParseReply(std::string_view reply, std::map<std::string, std::string>& headers);
};

}  // namespace tools::upnp
