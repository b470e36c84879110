// Two engine daemons on their own loopback addresses share a recorded video
// over each P2P protocol: the demo service is their CDN, P2P selector,
// tracker and gather server, the tests' rendezvous their RTMFP server; the
// second engine, whose CDN is slow, gets part of the video from the first
// and still serves it byte for byte.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/apps/DemoServiceProcess.h"
#include "tests/engine/entrance/LoopbackEngine.h"
#include "tests/engine/entrance/RendezvousServer.h"
#include "tests/support/TestSupport.h"

namespace entrancetest {
namespace {

struct P2pProtocol {
    const char* name;
    int type;  // the index of the protocol in the traffic figures
};

void PrintTo(const P2pProtocol& protocol, std::ostream* out) { *out << protocol.name; }

class P2pExchangeTest : public testing::TestWithParam<P2pProtocol> {
protected:
    void SetUp() override {
        std::vector<std::string> offer{"--p2p", GetParam().name};
        if (GetParam().type == LoopbackEngine::kRtmfpProtocol) {
            rendezvous = std::make_unique<RendezvousServer>(dir / "rendezvous.out");
            ASSERT_GT(rendezvous->port(), 0) << rendezvous->Lines();
            offer.insert(offer.end(), {"--rtmfp-server", rendezvous->address()});
        }
        demo = std::make_unique<appstest::DemoServiceProcess>(offer);
        ASSERT_TRUE(demo->started());
    }

    std::unique_ptr<LoopbackEngine> StartEngine(const std::string& address) {
        auto engine =
            std::make_unique<LoopbackEngine>(address, "127.0.0.1:" + std::to_string(demo->port()), dir.path());
        engine->port = engine->daemon.WaitForPort();
        return engine;
    }

    // The slice URLs of the engine's playlist of the recorded video.
    std::vector<std::string> Slices(const LoopbackEngine& engine) {
        const std::string playlist =
            FetchUrl(engine.Url("/play?enc=raw&url=" + demo->baseUrl() + "/cdn/gslb/vod/demo"));
        const std::regex slice("(/play/slices/[0-9]+\\.ts\\?id=[0-9a-f]{32}&segment=[0-9]+)");
        std::vector<std::string> slices;
        for (std::sregex_iterator it(playlist.begin(), playlist.end(), slice), end; it != end; ++it) {
            slices.push_back((*it)[1]);
        }
        return slices;
    }

    testsupport::TempDir dir;
    std::unique_ptr<RendezvousServer> rendezvous;
    std::unique_ptr<appstest::DemoServiceProcess> demo;
};

TEST_P(P2pExchangeTest, SecondEngineGetsPiecesFromTheFirstAndServesThemUnchanged) {
    auto first = StartEngine("127.0.0.2");
    ASSERT_GT(first->port, 0) << first->daemon.Output();
    const std::vector<std::string> slices = Slices(*first);
    ASSERT_GE(slices.size(), 6u);
    std::vector<std::string> sources;
    for (size_t i = 0; i < slices.size(); ++i) {
        sources.push_back(FetchUrl(demo->baseUrl() + "/cdn/n1/vod/demo/seg" + std::to_string(i) + ".ts"));
        ASSERT_TRUE(FetchUrl(first->Url(slices[i])) == sources[i]) << "first engine, segment " << i;
    }

    // From now on the CDN sends about 25 kB/s: peers are much faster.
    ASSERT_NE(FetchUrl(demo->baseUrl() + "/demo/slow?rate=25000").find("25000"), std::string::npos);
    auto second = StartEngine("127.0.0.3");
    ASSERT_GT(second->port, 0) << second->daemon.Output();
    const std::vector<std::string> secondSlices = Slices(*second);
    ASSERT_EQ(secondSlices.size(), slices.size());
    for (size_t i = 0; i < secondSlices.size(); ++i) {
        EXPECT_TRUE(FetchUrl(second->Url(secondSlices[i]), 120) == sources[i]) << "second engine, segment " << i;
    }
    const int64_t fromPeers = second->ReceivedBytes(GetParam().type);
    const int64_t fromCdn = second->ReceivedBytes(LoopbackEngine::kCdnProtocol);
    std::cout << "second engine: " << fromPeers << " bytes from peers, " << fromCdn << " from the CDN" << std::endl;
    EXPECT_GT(fromPeers, 0) << second->daemon.Output() << (rendezvous ? rendezvous->Lines() : "");
    // Every byte the second stored came from one source, and what it took
    // from peers the first sent. The first may have sent a little more: on a
    // busy machine a piece whose peer request timed out is fetched from the
    // CDN, and the peer's copy is dropped when it lands.
    size_t videoBytes = 0;
    for (const std::string& source : sources) videoBytes += source.size();
    EXPECT_EQ(fromPeers + fromCdn, static_cast<int64_t>(videoBytes));
    EXPECT_LE(fromPeers, first->SentBytes(GetParam().type));
}

INSTANTIATE_TEST_SUITE_P(Protocols, P2pExchangeTest,
                         testing::Values(P2pProtocol{"websocket", LoopbackEngine::kWebsocketProtocol},
                                         P2pProtocol{"rtmfp", LoopbackEngine::kRtmfpProtocol}),
                         [](const testing::TestParamInfo<P2pProtocol>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace entrancetest
