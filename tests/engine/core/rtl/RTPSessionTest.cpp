#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/rtl/RTPPortResourcePool.h"
#include "engine/core/rtl/RTPSession.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/OpenDescriptors.h"

namespace {

using boost::asio::ip::udp;
using core::entrance::rtl::RTPPortResourcePool;
using core::entrance::rtl::RTPSession;
using Bytes = std::vector<uint8_t>;

// An RTCP receiver report (no blocks) and a BYE, each 8 bytes.
const Bytes kReceiverReport = {0x80, 201, 0, 1, 1, 2, 3, 4};
const Bytes kBye = {0x81, 203, 0, 1, 1, 2, 3, 4};

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// A UDP socket of the test's client on a loopback address.
class ClientSocket {
public:
    ClientSocket(boost::asio::io_context& io, const char* address, uint16_t port = 0)
        : socket_(io, udp::endpoint(boost::asio::ip::make_address(address), port)) {}
    uint16_t port() const { return socket_.local_endpoint().port(); }
    void SendTo(uint16_t port, const Bytes& bytes) {
        socket_.send_to(boost::asio::buffer(bytes), udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    }

private:
    udp::socket socket_;
};

class RTPSessionTest : public ::testing::Test {
protected:
    RTPSessionTest() {
        RTPPortResourcePool::Destroy();
        RTPPortResourcePool::Create();
    }
    ~RTPSessionTest() override { RTPPortResourcePool::Destroy(); }

    std::shared_ptr<RTPSession> OpenSession(const char* peer = "127.0.0.1") {
        auto session = std::make_shared<RTPSession>(io.context());
        EXPECT_TRUE(session->Open("channel", peer));
        return session;
    }
    // A session playing two streams whose client RTCP ports are those of
    // the given sockets.
    std::shared_ptr<RTPSession> PlayingSession(const ClientSocket& first, const ClientSocket& second) {
        auto session = OpenSession();
        session->innerInit(2);
        session->SetupStream(0, static_cast<uint16_t>(first.port() - 1), first.port(), "rtsp://h/s/c_0");
        session->SetupStream(1, static_cast<uint16_t>(second.port() - 1), second.port(), "rtsp://h/s/c_1");
        session->Play(-1);
        return session;
    }
    int64_t Now() { return core::common::GetTickMicroseconds(); }

    supernodetest::QuietEngineLog log;
    core::common::InstalledProbe probe;
    testsupport::EngineLoop io;
};

TEST_F(RTPSessionTest, SessionsBindDistinctLoopbackPairsAndGiveThemBackWhenTheyEnd) {
    auto first = OpenSession();
    auto second = OpenSession();
    const uint16_t a = first->GetServerPort();
    const uint16_t b = second->GetServerPort();
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    for (uint16_t port : {a, b}) {
        EXPECT_EQ(port % 2, 0);
        EXPECT_GE(port, RTPPortResourcePool::kLowestPort);
        EXPECT_LT(port, RTPPortResourcePool::kEndPort);
        EXPECT_TRUE(RTPPortResourcePool::Instance()->IsTaken(port + 1u));
        // The operating system holds both ports on the loopback address.
        for (uint16_t held : {port, static_cast<uint16_t>(port + 1)}) {
            udp::socket probeSocket(io.context(), udp::v4());
            boost::system::error_code error;
            probeSocket.bind(udp::endpoint(boost::asio::ip::address_v4::loopback(), held), error);
            EXPECT_EQ(error, boost::asio::error::address_in_use) << held;
        }
    }
    const size_t held = testsupport::openDescriptorsStartingWith("socket:");
    first->Teardown();
    EXPECT_EQ(first->GetServerPort(), 0);
    EXPECT_FALSE(RTPPortResourcePool::Instance()->IsTaken(a));
    second.reset();
    EXPECT_FALSE(RTPPortResourcePool::Instance()->IsTaken(b));
    EXPECT_EQ(RTPPortResourcePool::Instance()->TakenCount(), 0u);
    // Both pairs are closed. (Binding a port given back again would race
    // other programs on the machine for it.)
    EXPECT_EQ(testsupport::openDescriptorsStartingWith("socket:"), held - 4);
}

TEST_F(RTPSessionTest, APairWhoseRtcpPortIsBusyIsPassedOverWithFreshSockets) {
    // A fresh pool offers 52686 first; something else holds 52687.
    udp::socket busy(io.context(), udp::v4());
    boost::system::error_code error;
    busy.bind(udp::endpoint(boost::asio::ip::address_v4::loopback(), 52687), error);
    if (error) GTEST_SKIP() << "port 52687 is in use on this machine";
    auto session = OpenSession();
    const uint16_t port = session->GetServerPort();
    EXPECT_GT(port, 52686);
    EXPECT_FALSE(RTPPortResourcePool::Instance()->IsTaken(52686));
    EXPECT_TRUE(RTPPortResourcePool::Instance()->IsTaken(port + 1u));
}

TEST_F(RTPSessionTest, PacketBuildersWriteTheWireLayout) {
    auto session = OpenSession();
    RTPSession::Stream stream;
    stream.sequence = 0xFFFF;
    stream.ssrc = 0x11223344;
    stream.payloadType = 96;
    stream.packetCount = 7;
    stream.octetCount = 0x01020304;

    uint8_t header[RTPSession::kRtpHeaderSize];
    ASSERT_EQ(session->BuildRtpHeader(stream, 0xA1B2C3D4, header), 12u);
    uint32_t ssrcBytes = 0;
    std::memcpy(&ssrcBytes, header + 8, 4);
    EXPECT_EQ(Bytes(header, header + 8), (Bytes{0x80, 96, 0xFF, 0xFF, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(ssrcBytes, 0x11223344u) << "host byte order";

    uint8_t sdes[RTPSession::kRtcpSdesSize];
    ASSERT_EQ(session->BuildRtcpSdes(stream, sdes), 52u);
    EXPECT_EQ(Bytes(sdes, sdes + 4), (Bytes{0x81, 202, 0, 12}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sdes + 8), 25), std::string("\x01\x17RVN_rtlmodule@127.0.0.1"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sdes + 33), 15), std::string("\x02\x0dRVN_rtlmodule"));
    EXPECT_EQ(Bytes(sdes + 48, sdes + 52), (Bytes{0, 0, 0, 0}));

    // The wall clock is UTC whatever the local zone.
    const char* zone = getenv("TZ");
    const std::string savedZone = zone != nullptr ? zone : "";
    setenv("TZ", "CST-8", 1);
    tzset();
    uint8_t report[RTPSession::kRtcpSenderReportSize];
    ASSERT_EQ(session->BuildRtcpSenderReport(stream, 0x0A0B0C0D, report), 28u);
    if (zone != nullptr) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    const auto word = [&](size_t at) {
        return (uint32_t{report[at]} << 24) | (uint32_t{report[at + 1]} << 16) | (uint32_t{report[at + 2]} << 8) |
               report[at + 3];
    };
    EXPECT_EQ(Bytes(report, report + 4), (Bytes{0x80, 200, 0, 6}));
    const int64_t wall = probe->wall;
    EXPECT_EQ(word(8), static_cast<uint32_t>(wall / 1000000 + 2208988800LL));
    EXPECT_EQ(word(12), static_cast<uint32_t>((wall % 1000000) * 4294));
    EXPECT_EQ(word(16), 0x0A0B0C0Du);
    EXPECT_EQ(word(20), 7u);
    EXPECT_EQ(word(24), 0x01020304u);

    session->CountSentPacket(stream, 100);
    EXPECT_EQ(stream.sequence, 0) << "wraps at 16 bits";
    EXPECT_EQ(stream.packetCount, 8u);
    EXPECT_EQ(stream.octetCount, 0x01020304u + 100);
}

TEST_F(RTPSessionTest, PlayStartsOnlyStreamsThatAreSetUpAndRtpInfoListsThem) {
    auto session = OpenSession();
    session->Play(-1);  // before the stream table: nothing to play
    EXPECT_TRUE(session->Streams().empty());
    session->innerInit(3);
    session->SetupStream(0, 5000, 5001, "rtsp://h/s/c_0");
    session->SetupStream(2, 5002, 5003, "rtsp://h/s/c_2");
    session->SetupStream(3, 5004, 5005, "rtsp://h/s/c_3");  // beyond the table: ignored
    session->Play(1);
    EXPECT_FALSE(session->Streams()[1].playing) << "not set up";
    session->Play(-1);
    const auto& streams = session->Streams();
    EXPECT_TRUE(streams[0].playing);
    EXPECT_FALSE(streams[1].playing);
    EXPECT_TRUE(streams[2].playing);
    EXPECT_LT(streams[0].sequence, 4096);
    const std::string first = "url=rtsp://h/s/c_0;seq=" + std::to_string(streams[0].sequence) + ";rtptime=0";
    const std::string last = "url=rtsp://h/s/c_2;seq=" + std::to_string(streams[2].sequence) + ";rtptime=0";
    EXPECT_EQ(session->BuildRtpInfo(-1), first + "," + last);
    EXPECT_EQ(session->BuildRtpInfo(2), last);
    EXPECT_EQ(session->BuildRtpInfo(1), "");
    session->Stop();
    EXPECT_FALSE(session->Streams()[0].playing);
    EXPECT_TRUE(session->Streams()[0].IsSetUp()) << "stopped, still set up";
}

TEST_F(RTPSessionTest, RtcpFromTheClientKeepsItsStreamAliveAndByeEndsIt) {
    ClientSocket first(io.context(), "127.0.0.1");
    ClientSocket second(io.context(), "127.0.0.1");
    // The same port on another loopback address: not the client.
    ClientSocket stranger(io.context(), "127.0.0.2", first.port());
    auto session = PlayingSession(first, second);
    const uint16_t rtcp = static_cast<uint16_t>(session->GetServerPort() + 1);
    const int64_t played = Now();
    probe->Advance(3000000);

    stranger.SendTo(rtcp, kReceiverReport);
    // Garbage first, then a report: the loop goes on past bad datagrams.
    second.SendTo(rtcp, {0x40, 201, 0, 1, 0, 0, 0, 0});        // version 1
    second.SendTo(rtcp, {0x80, 201, 0xFF, 0xFF, 0, 0, 0, 0});  // longer than the datagram
    second.SendTo(rtcp, {0x80, 201});                          // shorter than a header
    second.SendTo(rtcp, kReceiverReport);
    ASSERT_TRUE(io.runUntil([&] { return session->Streams()[1].lastReport == Now(); }));
    EXPECT_EQ(session->Streams()[0].lastReport, played) << "the stranger's report counted";

    // A report and a BYE in one datagram: refreshed, then ended.
    first.SendTo(rtcp, Join(kReceiverReport, kBye));
    ASSERT_TRUE(io.runUntil([&] { return !session->Streams()[0].IsSetUp(); }));
    EXPECT_FALSE(session->Streams()[0].playing);
    EXPECT_EQ(session->BuildRtpInfo(-1).find("c_0"), std::string::npos);
    session->Play(0);
    EXPECT_FALSE(session->Streams()[0].playing) << "ended streams need a new SETUP";
    EXPECT_TRUE(session->Streams()[1].playing);
}

TEST_F(RTPSessionTest, AClientThatSendsNeitherRtcpNorRequestsIsDetached) {
    ClientSocket first(io.context(), "127.0.0.1");
    ClientSocket second(io.context(), "127.0.0.1");
    auto session = PlayingSession(first, second);
    probe->Advance(RTPSession::kDetachTimeout);
    EXPECT_FALSE(session->IsDetached());
    probe->Advance(1);
    EXPECT_TRUE(session->IsDetached());

    session->Play(-1);
    probe->Advance(RTPSession::kDetachTimeout - 1000000);
    second.SendTo(static_cast<uint16_t>(session->GetServerPort() + 1), kReceiverReport);
    ASSERT_TRUE(io.runUntil([&] { return session->Streams()[1].lastReport == Now(); }));
    probe->Advance(RTPSession::kDetachTimeout - 1000000);
    EXPECT_FALSE(session->IsDetached()) << "a recent report keeps it";
    probe->Advance(2000000);
    EXPECT_TRUE(session->IsDetached());
    session->KeepAlive();
    EXPECT_FALSE(session->IsDetached()) << "so does a request";

    // A session that never played goes 5 s after its last SETUP.
    auto idle = OpenSession();
    idle->innerInit(1);
    idle->SetupStream(0, 5000, 5001, "rtsp://h/s/c_0");
    probe->Advance(RTPSession::kDetachTimeout + 1);
    EXPECT_TRUE(idle->IsDetached());
}

}  // namespace
