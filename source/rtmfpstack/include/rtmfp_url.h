#pragma once
#include <cstdint>
#include <string>

namespace rtmfplib {

// The host and port of an "rtmfp://host[:port][/...]" URL; the port is 1935
// when none is given. false (and logged) for any other text.
bool parse_rtmfp_url(const std::string& url, std::string& host, std::uint16_t& port);

}  // namespace rtmfplib
