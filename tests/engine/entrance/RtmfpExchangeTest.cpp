// Two engine daemons on their own loopback addresses play one real-time
// stream from the tests' RTMP node, which splits it into two sub-streams:
// the demo service is their P2P selector and gather server, the tests'
// rendezvous (tests/rtmfp/rendezvous.py) their RTMFP server. Each engine
// uploads the sub-stream its play request names, so the second takes the
// other one from the first over RTMFP.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "tests/apps/DemoServiceProcess.h"
#include "tests/engine/entrance/LoopbackEngine.h"
#include "tests/engine/entrance/RendezvousServer.h"
#include "tests/engine/entrance/SubStreamNode.h"
#include "tests/engine/protocol/cdn/rtmp/RtmpNginx.h"
#include "tests/support/TestSupport.h"

namespace entrancetest {
namespace {

// Waits for a condition, checking every half second, at most seconds.
bool WaitForCondition(const std::function<bool()>& done, int seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return true;
}

// Sub-streams of the node's stream, and the one each engine uploads.
constexpr int kSubStreams = 2;
constexpr int kFirstSubStreamChunkStream = 10;
constexpr int kFirstEngineUpload = 0;
constexpr int kSecondEngineUpload = 1;

class RtmfpExchangeTest : public testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path recording = dir / "recording.flv";
        ASSERT_EQ(testsupport::runCommand("timeout 60 ffmpeg -nostdin -v error -y -f lavfi -i "
                                          "testsrc2=size=320x240:rate=25 -f lavfi -i sine -t 20 -c:v libx264 "
                                          "-g 25 -c:a aac -f flv '" +
                                          recording.string() + "'"),
                  0);
        node = std::make_unique<SubStreamNode>(recording, kSubStreams, kFirstSubStreamChunkStream, dir / "node.out");
        ASSERT_GT(node->port(), 0) << node->Lines();
        rendezvous = std::make_unique<RendezvousServer>(dir / "rendezvous.out");
        ASSERT_GT(rendezvous->port(), 0) << rendezvous->Lines();
        demo = std::make_unique<appstest::DemoServiceProcess>(
            std::vector<std::string>{"--p2p", "rtmfp", "--rtmfp-server", rendezvous->address()});
        ASSERT_TRUE(demo->started());
    }

    std::unique_ptr<LoopbackEngine> StartEngine(const std::string& address) {
        auto engine = std::make_unique<LoopbackEngine>(address, "127.0.0.1:" + std::to_string(demo->port()), dir.path(),
                                                       "&enable_rtl_stream=1");
        engine->port = engine->daemon.WaitForPort();
        return engine;
    }

    // curl keeps the engine's TS answer of the stream running for seconds;
    // the engine uploads the sub-stream upload to its peers.
    std::future<int> Play(const LoopbackEngine& engine, int upload, const std::filesystem::path& file, int seconds) {
        const std::string url = engine.Url("/stream/live.ts?enc=raw&debuglink=1&p2prole=" + std::to_string(upload) +
                                           "&url=" + node->Url("/live/match"));
        return std::async(std::launch::async, [url, file, seconds] {
            return testsupport::runCommand("curl -s -N --noproxy '*' --max-time " + std::to_string(seconds) + " -o '" +
                                           file.string() + "' '" + url + "'");
        });
    }

    std::string Diagnostics(const LoopbackEngine& first, const LoopbackEngine& second) const {
        return "node:\n" + node->Lines() + "\nrendezvous:\n" + rendezvous->Lines() + "\nfirst engine:\n" +
               first.daemon.Output() + "\nsecond engine:\n" + second.daemon.Output();
    }

    testsupport::TempDir dir;
    std::unique_ptr<SubStreamNode> node;
    std::unique_ptr<RendezvousServer> rendezvous;
    std::unique_ptr<appstest::DemoServiceProcess> demo;
};

TEST_F(RtmfpExchangeTest, SecondEngineTakesASubStreamFromTheFirstOverRtmfpAndServesAStreamThatDecodes) {
    auto first = StartEngine("127.0.0.2");
    ASSERT_GT(first->port, 0) << first->daemon.Output();
    auto firstPlayer = Play(*first, kFirstEngineUpload, dir / "first.ts", 70);
    ASSERT_TRUE(WaitForCondition([&] { return testsupport::readFile(dir / "first.ts").size() > 100000; }, 60))
        << "the first engine serves no stream\n"
        << node->Lines() << first->daemon.Output();
    // The second engine hears of the first from the gather server only once
    // the first has beaten there.
    ASSERT_TRUE(WaitForCondition([&] { return rendezvous->Lines().find("\nconnect ") != std::string::npos; }, 60))
        << "the first engine never connected to the RTMFP server\n"
        << rendezvous->Lines();
    ASSERT_TRUE(WaitForCondition(
        [&] { return testsupport::readFile(demo->requestLog()).find("/heartBeat") != std::string::npos; }, 60))
        << "no heartbeat reached the gather server";

    auto second = StartEngine("127.0.0.3");
    ASSERT_GT(second->port, 0) << second->daemon.Output();
    auto secondPlayer = Play(*second, kSecondEngineUpload, dir / "second.ts", 40);
    // The first engine's sub-stream, seconds of it, reaches the second over
    // RTMFP while it plays.
    int64_t rtmfpBytes = 0;
    EXPECT_TRUE(WaitForCondition(
        [&] { return (rtmfpBytes = second->ReceivedBytes(LoopbackEngine::kRtmfpProtocol)) > 100000; }, 45))
        << Diagnostics(*first, *second);
    std::cout << "second engine: " << rtmfpBytes << " bytes over RTMFP" << std::endl;

    secondPlayer.get();
    const std::string served = (dir / "second.ts").string();
    EXPECT_GT(testsupport::readFile(served).size(), 100000u);
    EXPECT_EQ(protocoltest::CodecsOf(served), "aac h264 ");
    EXPECT_EQ(protocoltest::DecodeErrors(served), "");
    firstPlayer.get();
    // The first engine took the second's sub-stream in turn.
    EXPECT_EQ(protocoltest::DecodeErrors((dir / "first.ts").string()), "");
}

}  // namespace
}  // namespace entrancetest
