#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/engine/entrance/RvndProcess.h"

namespace entrancetest {

// The body curl gets from url within seconds (empty on failure).
std::string FetchUrl(const std::string& url, int seconds = 60);

// One engine daemon listening, and sharing, on its own loopback address,
// with the demo service's selector; extraParams ("&name=value"...) follow the
// start-up text.
struct LoopbackEngine {
    // Indexes of the protocols in the traffic figures.
    static constexpr int kCdnProtocol = 1;
    static constexpr int kRtmfpProtocol = 2;
    static constexpr int kWebsocketProtocol = 3;

    LoopbackEngine(const std::string& address, const std::string& selector, const std::filesystem::path& dir,
                   const std::string& extraParams = "");

    std::string Url(const std::string& path) const { return "http://" + address + ":" + std::to_string(port) + path; }

    // Bytes of one protocol over the engine's channels, from its traffic figures.
    int64_t ReceivedBytes(int protocol) const { return Traffic(protocol, "totalReceiveBytes"); }
    int64_t SentBytes(int protocol) const { return Traffic(protocol, "totalSendBytes"); }
    int64_t Traffic(int protocol, const char* key) const;

    std::string address;
    Daemon daemon;
    int port = -1;
};

}  // namespace entrancetest
