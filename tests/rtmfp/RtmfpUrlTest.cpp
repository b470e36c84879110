#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rtmfp_url.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace {

TEST(RtmfpUrl, HostAndPortOrARefusal) {
    const struct {
        std::string url;
        bool accepted;
        std::string host;
        std::uint16_t port;
    } cases[] = {
        {"rtmfp://127.0.0.1:10000/app", true, "127.0.0.1", 10000},
        {"rtmfp://localhost", true, "localhost", 1935},
        {"rtmfp://localhost/app/room", true, "localhost", 1935},
        {"rtmfp://", true, "", 1935},
        {"rtmfp", false, "", 0},
        {"RTMFP://localhost", false, "", 0},
        {"http://localhost:80", false, "", 0},
        {"", false, "", 0},
        {"rtmfp://localhost:70000", false, "", 0},
        {"rtmfp://localhost:99999999999", false, "", 0},
    };
    rtmfptest::LogRecorder log;
    for (const auto& c : cases) {
        std::string host = "unset";
        std::uint16_t port = 1;
        log.clear();
        EXPECT_EQ(rtmfplib::parse_rtmfp_url(c.url, host, port), c.accepted) << c.url;
        EXPECT_EQ(log.containing("Parse URL fail: " + c.url).size(), c.accepted ? 0u : 1u) << c.url;
        if (!c.accepted) continue;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

}  // namespace
