#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/common/Log.h"
#include "engine/core/media/Media.h"
#include "engine/core/rtl/RTPPortResourcePool.h"
#include "engine/core/rtl/RTPSession.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/RTSPServerFilter.h"
#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/entrance/PlayTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using core::entrance::rtl::RTPPortResourcePool;
using entrancetest::FakeChannel;
using entrancetest::PlayFixture;

// One RTSP client connection with blocking reads (10 s at most each), from
// a loopback address of its own when from names one.
class RtspConnection {
public:
    explicit RtspConnection(uint32_t port, const char* from = nullptr) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        if (from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RtspConnection() { close(fd_); }
    RtspConnection(const RtspConnection&) = delete;
    RtspConnection& operator=(const RtspConnection&) = delete;

    // Sends method and url with the header lines (each ending in CRLF) and
    // returns the whole answer; empty when none came.
    std::string Request(const std::string& method, const std::string& url, const std::string& headers) {
        const std::string request = method + " " + url + " RTSP/1.0\r\n" + headers + "\r\n";
        if (!connected_ || send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return std::string();
        return ReadAnswer();
    }

private:
    std::string ReadAnswer() {
        size_t end = std::string::npos;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (!Receive()) return std::string();
        }
        const std::string head = pending_.substr(0, end + 4);
        const std::smatch length = Search(head, std::regex("Content-Length: (\\d+)\r\n"));
        const size_t bodySize = length.empty() ? 0 : std::stoul(length[1]);
        while (pending_.size() < head.size() + bodySize) {
            if (!Receive()) return std::string();
        }
        std::string answer = pending_.substr(0, head.size() + bodySize);
        pending_.erase(0, answer.size());
        return answer;
    }
    static std::smatch Search(const std::string& text, const std::regex& pattern) {
        std::smatch match;
        std::regex_search(text, match, pattern);
        return match;
    }
    bool Receive() {
        char buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof(buffer), 0);
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int fd_;
    bool connected_ = false;
    std::string pending_;
};

std::string RtspStatusOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// The value of a header line of an answer; "-" when it has none.
std::string RtspHeaderOf(const std::string& answer, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const size_t at = answer.find(key);
    if (at == std::string::npos) return "-";
    const size_t start = at + key.size();
    return answer.substr(start, answer.find("\r\n", start) - start);
}

// The outputs attached to the test's stream channels.
struct RtspJournal {
    std::set<logic::base::Media*> outputs;
    bool refuseOpen = false;  // new channels fail to open
};

class RtspStreamChannel : public FakeChannel {
public:
    RtspStreamChannel(const std::string& url, const core::supernode::Url& parsed, logic::base::Manager* manager,
                      boost::asio::io_context& io, logic::base::EventListener* listener,
                      std::shared_ptr<RtspJournal> journal)
        : FakeChannel(kKindStream, url, parsed, manager, io, listener), journal_(std::move(journal)) {}

    void AttachStreamOutput(void* output, bool detach) override {
        auto* media = static_cast<logic::base::Media*>(output);
        if (detach) {
            journal_->outputs.erase(media);
            return;
        }
        journal_->outputs.insert(media);
        // What a real source hands a new output first: a video and an audio
        // track, then the stream metadata (an empty AMF0 object here).
        const uint32_t ids[] = {0, 64};
        media->setChannels(2, ids);
        const uint8_t metadata[] = {0x03, 0, 0, 9};
        media->updateMeta(metadata, sizeof(metadata));
    }

private:
    std::shared_ptr<RtspJournal> journal_;
};

class RtspStreamManager : public logic::base::Manager {
public:
    RtspStreamManager(boost::asio::io_context& io, core::supernode::Enviroment& environment,
                      std::shared_ptr<RtspJournal> journal)
        : logic::base::Manager(io, environment), journal_(std::move(journal)) {}
    std::shared_ptr<logic::base::Channel> CreateChannel(int32_t, const std::string& playUrl,
                                                        const core::supernode::Url& parsedUrl,
                                                        logic::base::EventListener* listener) override {
        auto channel =
            std::make_shared<RtspStreamChannel>(playUrl, parsedUrl, this, GetIoService(), listener, journal_);
        channel->refuseOpen = journal_->refuseOpen;
        return channel;
    }

private:
    std::shared_ptr<RtspJournal> journal_;
};

constexpr const char* kRtspStreamUrl = "rtmp://127.0.0.1:1/live/x";
constexpr const char* kTransport = "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n";
const char kSdp[] = "m=video 0 RTP/AVP 96\r\na=control:ID_0\r\nm=audio 0 RTP/AVP 97\r\na=control:ID_1\r\n";

// A stream channel opened by a DESCRIBE that the channel's SDP answered.
class RtspServerTest : public ::testing::Test {
protected:
    RtspServerTest() {
        fixture_.OnEngine([] {
            return core::supernode::Edit(*core::supernode::Enviroment::Instance()).settings.rtlStreamEnabled = true;
        });
        const std::string url = fixture_.url("/");
        port_ = static_cast<uint32_t>(std::stoul(url.substr(url.rfind(':') + 1)));
        base_ = "rtsp://127.0.0.1:" + std::to_string(port_) + "/stream";
    }

    // DESCRIBE on a first connection, answered once the channel replies.
    std::string Describe(RtspConnection& connection) {
        std::string answer;
        std::thread client(
            [&] { answer = connection.Request("DESCRIBE", base_ + "?enc=raw&url=" + kRtspStreamUrl, "CSeq: 2\r\n"); });
        const bool waiting = fixture_.WaitForWaiting(1);
        fixture_.OnEngine([&] {
            auto channel = fixture_.server().GetManager().FindChannelByUrl(kRtspStreamUrl);
            if (!channel) return false;
            channelId_ = channel->id;
            std::string sdp = kSdp;
            sdp.replace(sdp.find("ID"), 2, channelId_);
            sdp.replace(sdp.find("ID"), 2, channelId_);
            channel->ReplyToPlayer(200, "OK", sdp);
            fixture_.server().OnPieceDataComplete(channel.get(), -1, 0);
            return true;
        });
        client.join();
        EXPECT_TRUE(waiting);
        return answer;
    }
    std::string Control(int index) const { return base_ + "/" + channelId_ + "_" + std::to_string(index); }
    // A new session of stream 0 on connection; its id, "-" when refused.
    std::string SetUpSession(RtspConnection& connection) {
        return RtspHeaderOf(connection.Request("SETUP", Control(0), std::string("CSeq: 3\r\n") + kTransport),
                            "Session");
    }
    size_t Sessions() {
        return fixture_.OnEngine([this] { return fixture_.server().GetStreamFilter().SessionCount(); });
    }
    size_t Outputs() {
        return fixture_.OnEngine([this] { return journal_->outputs.size(); });
    }
    uint32_t TakenPorts() {
        return fixture_.OnEngine([] { return RTPPortResourcePool::Instance()->TakenCount(); });
    }

    core::common::InstalledProbe probe_;
    std::shared_ptr<RtspJournal> journal_ = std::make_shared<RtspJournal>();
    PlayFixture fixture_{[journal = journal_](boost::asio::io_context& io, core::supernode::Enviroment& environment) {
        return std::make_shared<RtspStreamManager>(io, environment, journal);
    }};
    uint32_t port_ = 0;
    std::string base_;
    std::string channelId_;
};

TEST_F(RtspServerTest, ASessionRunsFromSetupThroughPlayToTeardown) {
    RtspConnection connection(port_);
    const std::string description = Describe(connection);
    EXPECT_EQ(RtspStatusOf(description), "RTSP/1.0 200 OK") << description;
    EXPECT_EQ(RtspHeaderOf(description, "CSeq"), "2");
    EXPECT_EQ(RtspHeaderOf(description, "Content-Base"), base_ + "/");
    EXPECT_EQ(RtspHeaderOf(description, "Content-Type"), "application/sdp");
    EXPECT_NE(description.find("a=control:" + channelId_ + "_1\r\n"), std::string::npos);

    const std::string transport = "RTP/AVP;unicast;client_port=5000-7000";
    const std::string setup = connection.Request("SETUP", Control(0), "CSeq: 3\r\nTransport: " + transport + "\r\n");
    ASSERT_EQ(RtspStatusOf(setup), "RTSP/1.0 200 OK") << setup;
    const std::string session = RtspHeaderOf(setup, "Session");
    EXPECT_TRUE(std::regex_match(session, std::regex("[0-9a-f]{16}"))) << session;
    std::smatch ports;
    const std::string answered = RtspHeaderOf(setup, "Transport");
    ASSERT_TRUE(std::regex_match(answered, ports, std::regex(transport + ";server_port=(\\d+)-(\\d+)"))) << answered;
    const int serverPort = std::stoi(ports[1]);
    EXPECT_EQ(serverPort % 2, 0);
    EXPECT_EQ(std::stoi(ports[2]), serverPort + 1);
    EXPECT_EQ(Outputs(), 1u);

    // The second stream joins the session.
    const std::string second = connection.Request(
        "SETUP", Control(1),
        "CSeq: 4\r\nSession: " + session + "\r\nTransport: RTP/AVP;unicast;client_port=5002-5003\r\n");
    EXPECT_EQ(RtspStatusOf(second), "RTSP/1.0 200 OK") << second;
    EXPECT_EQ(RtspHeaderOf(second, "Session"), session);
    EXPECT_EQ(Sessions(), 1u);
    EXPECT_EQ(TakenPorts(), 2u);
    // A stream the output does not have still gets its ports.
    const std::string third = connection.Request(
        "SETUP", Control(2),
        "CSeq: 5\r\nSession: " + session + "\r\nTransport: RTP/AVP;unicast;client_port=5004-5005\r\n");
    EXPECT_EQ(RtspStatusOf(third), "RTSP/1.0 200 OK") << third;
    EXPECT_NE(RtspHeaderOf(third, "Transport").find(";server_port="), std::string::npos);

    const std::string other =
        connection.Request("GET_PARAMETER", base_ + "/", "CSeq: 5\r\nSession: " + session + "\r\n");
    EXPECT_EQ(RtspStatusOf(other), "RTSP/1.0 405 Method Not Allowed");
    EXPECT_EQ(RtspHeaderOf(other, "Allow"), "SETUP,PLAY,TEARDOWN");

    // PLAY on the aggregate URL plays and lists every stream set up.
    const std::string play = connection.Request("PLAY", base_ + "/", "CSeq: 6\r\nSession: " + session + "\r\n");
    EXPECT_EQ(RtspStatusOf(play), "RTSP/1.0 200 OK") << play;
    EXPECT_EQ(RtspHeaderOf(play, "CSeq"), "6");
    const std::string info = "url=" + Control(0) + ";seq=\\d+;rtptime=0,url=" + Control(1) + ";seq=\\d+;rtptime=0";
    EXPECT_TRUE(std::regex_match(RtspHeaderOf(play, "RTP-Info"), std::regex(info))) << play;

    const std::string teardown = connection.Request("TEARDOWN", base_ + "/", "CSeq: 7\r\nSession: " + session + "\r\n");
    EXPECT_EQ(RtspStatusOf(teardown), "RTSP/1.0 200 OK");
    EXPECT_EQ(Sessions(), 0u);
    EXPECT_EQ(Outputs(), 0u) << "the output left the channel";
    EXPECT_EQ(TakenPorts(), 0u) << "the port pair went back";
    const std::string again = connection.Request("PLAY", base_ + "/", "CSeq: 8\r\nSession: " + session + "\r\n");
    EXPECT_EQ(RtspStatusOf(again), "RTSP/1.0 454 Session Not Found");
}

TEST_F(RtspServerTest, BadRequestsGetClearAnswersAndTheServerCarriesOn) {
    RtspConnection connection(port_);
    Describe(connection);
    struct Case {
        const char* method;
        std::string url;
        std::string headers;
        const char* status;
    };
    const std::string setupHeaders = "CSeq: 9\r\nTransport: ";
    const Case cases[] = {
        {"OPTIONS", base_, "", "400 Bad Request"},
        {"SETUP", base_ + "/" + channelId_, setupHeaders + "RTP/AVP;unicast;client_port=5000-5001\r\n",
         "400 Bad Request"},
        {"SETUP", base_ + "/", setupHeaders + "RTP/AVP;unicast;client_port=5000-5001\r\n", "400 Bad Request"},
        {"SETUP", base_ + "/0123456789abcdef_0", setupHeaders + "RTP/AVP;unicast;client_port=5000-5001\r\n",
         "400 Bad Request"},
        {"SETUP", Control(0), "CSeq: 9\r\n", "400 Bad Request"},
        {"SETUP", Control(0), setupHeaders + "RTP/AVP; unicast; client_port=5000-5001\r\n",
         "461 Unsupported Transport"},
        {"SETUP", Control(0), setupHeaders + "RTP/AVP/TCP;unicast;interleaved=0-1\r\n", "461 Unsupported Transport"},
        {"SETUP", Control(0), setupHeaders + "RAW/RAW/UDP;unicast;client_port=5000-5001\r\n",
         "461 Unsupported Transport"},
        {"SETUP", Control(0), setupHeaders + "RTP/AVP;multicast;client_port=5000-5001\r\n",
         "461 Unsupported Transport"},
        {"SETUP", Control(0), setupHeaders + "RTP/AVP;unicast;client_port=5001-5000\r\n", "400 Bad Request"},
        {"SETUP", Control(0), setupHeaders + "RTP/AVP;unicast;client_port=0-1\r\n", "400 Bad Request"},
        {"SETUP", Control(0), setupHeaders + "RTP/AVP;unicast;client_port=5000\r\n", "400 Bad Request"},
        {"SETUP", Control(0), setupHeaders + "RTP/AVP;unicast;client_port=65535-65536\r\n", "400 Bad Request"},
        {"SETUP", Control(0), setupHeaders + "RTP/AVP;unicast;client_port=x-y\r\n", "400 Bad Request"},
        {"SETUP", Control(0), "Session: 1001ASSAA\r\n" + setupHeaders + "RTP/AVP;unicast;client_port=5000-5001\r\n",
         "454 Session Not Found"},
        {"PLAY", base_ + "/", "CSeq: 9\r\n", "454 Session Not Found"},
        {"PLAY", base_ + "/", "CSeq: 9\r\nSession: 1001ASSAA\r\n", "454 Session Not Found"},
        {"TEARDOWN", base_ + "/", "CSeq: 9\r\nSession: \r\n", "454 Session Not Found"},
        {"PAUSE", base_ + "/", "CSeq: 9\r\n", "454 Session Not Found"},
        {"options", base_, "CSeq: 9\r\n", "454 Session Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.url + " " + c.headers);
        const std::string answer = connection.Request(c.method, c.url, c.headers);
        EXPECT_EQ(RtspStatusOf(answer), std::string("RTSP/1.0 ") + c.status) << answer;
        if (c.headers.empty()) {
            EXPECT_EQ(RtspHeaderOf(answer, "cseq"), "1");
        } else if (c.headers.find("CSeq") != std::string::npos) {
            EXPECT_EQ(RtspHeaderOf(answer, "CSeq"), "9");
        }
    }
    EXPECT_EQ(Sessions(), 0u);
    EXPECT_EQ(TakenPorts(), 0u);
    EXPECT_EQ(RtspStatusOf(connection.Request("OPTIONS", base_, "CSeq: 10\r\n")), "RTSP/1.0 200 OK");
    RtspConnection fresh(port_);
    const std::string options = fresh.Request("OPTIONS", base_, "CSeq: 1\r\n");
    EXPECT_EQ(RtspStatusOf(options), "RTSP/1.0 200 OK");
    EXPECT_EQ(RtspHeaderOf(options, "Public"), "OPTIONS,DESCRIBE,SETUP,PLAY,TEARDOWN");
}

// RTSP 1.0: a stream the session does not have is not found (404); one it
// has but did not set up cannot be played or ended in this state (455).
TEST_F(RtspServerTest, PlayAndTeardownOfAStreamNotSetUpAreRefused) {
    RtspConnection connection(port_);
    Describe(connection);
    const std::string session = RtspHeaderOf(
        connection.Request("SETUP", Control(0), "CSeq: 3\r\nTransport: RTP/AVP;unicast;client_port=5000-5001\r\n"),
        "Session");
    ASSERT_NE(session, "-");
    const std::string headers = "CSeq: 4\r\nSession: " + session + "\r\n";
    const std::pair<std::string, const char*> cases[] = {
        {Control(99), "404 Not Found"},
        {base_ + "/" + channelId_ + "_-5", "404 Not Found"},
        {base_ + "/" + channelId_ + "_x", "404 Not Found"},
        {Control(1), "455 Method Not Valid in This State"},
    };
    for (const char* method : {"PLAY", "TEARDOWN"}) {
        for (const auto& [url, status] : cases) {
            const std::string answer = connection.Request(method, url, headers);
            EXPECT_EQ(RtspStatusOf(answer), std::string("RTSP/1.0 ") + status) << method << " " << url;
            EXPECT_EQ(RtspHeaderOf(answer, "CSeq"), "4");
        }
    }
    EXPECT_EQ(Sessions(), 1u) << "a refused TEARDOWN ends nothing";
    EXPECT_EQ(RtspStatusOf(connection.Request("PLAY", Control(0), headers)), "RTSP/1.0 200 OK");
    EXPECT_EQ(RtspStatusOf(connection.Request("TEARDOWN", Control(0), headers)), "RTSP/1.0 200 OK");
    EXPECT_EQ(Sessions(), 0u);
}

// Each session holds two UDP sockets: one connection cannot take them all,
// nor can one client over many connections, nor all clients together; a
// player elsewhere gets a session while one client holds all it may.
TEST_F(RtspServerTest, SessionsAreBoundedPerConnectionPerClientAndInAll) {
    using Filter = core::entrance::RTSPServerFilter;
    RtspConnection first(port_);
    Describe(first);
    int number = 0;
    const auto setup = [&](RtspConnection& connection) {
        const int port = 20000 + 2 * number++;
        return RtspStatusOf(connection.Request("SETUP", Control(0),
                                               "CSeq: 5\r\nTransport: RTP/AVP;unicast;client_port=" +
                                                   std::to_string(port) + "-" + std::to_string(port + 1) + "\r\n"));
    };
    for (size_t i = 0; i < Filter::kMaxSessionsPerConnection; ++i) EXPECT_EQ(setup(first), "RTSP/1.0 200 OK");
    EXPECT_EQ(setup(first), "RTSP/1.0 453 Not Enough Bandwidth");
    EXPECT_EQ(Sessions(), Filter::kMaxSessionsPerConnection);

    // Fills the table from one address over as many connections as it takes.
    std::vector<std::unique_ptr<RtspConnection>> others;
    const auto fill = [&](const char* from, size_t count) {
        while (Sessions() < count) {
            others.push_back(std::make_unique<RtspConnection>(port_, from));
            for (size_t i = 0; i < Filter::kMaxSessionsPerConnection && Sessions() < count; ++i) {
                ASSERT_EQ(setup(*others.back()), "RTSP/1.0 200 OK") << from << " " << Sessions();
            }
        }
    };
    fill("127.0.0.1", Filter::kMaxSessionsPerClient);
    RtspConnection more(port_);
    EXPECT_EQ(setup(more), "RTSP/1.0 453 Not Enough Bandwidth") << "one client holds half of the table";
    RtspConnection elsewhere(port_, "127.0.0.2");
    EXPECT_EQ(setup(elsewhere), "RTSP/1.0 200 OK");
    fill("127.0.0.3", Filter::kMaxSessions);
    RtspConnection late(port_, "127.0.0.4");
    EXPECT_EQ(setup(late), "RTSP/1.0 453 Not Enough Bandwidth");
    EXPECT_EQ(Sessions(), Filter::kMaxSessions);
    EXPECT_EQ(TakenPorts(), static_cast<uint32_t>(2 * Filter::kMaxSessions));
}

// Clients that set sessions up and hang up without playing give them back
// at once, not after the session time-out; a session that plays stays with
// its player's reports.
TEST_F(RtspServerTest, SessionsThatNeverPlayedEndWithTheirConnection) {
    RtspConnection player(port_);
    Describe(player);
    const std::string session = SetUpSession(player);
    ASSERT_NE(session, "-");
    ASSERT_EQ(RtspStatusOf(player.Request("PLAY", base_ + "/", "CSeq: 4\r\nSession: " + session + "\r\n")),
              "RTSP/1.0 200 OK");
    std::vector<std::unique_ptr<RtspConnection>> hangUps;
    for (int c = 0; c < 3; ++c) {
        hangUps.push_back(std::make_unique<RtspConnection>(port_, "127.0.0.2"));
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(SetUpSession(*hangUps.back()), "-");
        }
    }
    ASSERT_EQ(Sessions(), 13u);
    hangUps.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Sessions() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Sessions(), 1u);
    EXPECT_EQ(Outputs(), 1u);
    EXPECT_EQ(TakenPorts(), 2u);
}

TEST_F(RtspServerTest, OnlyTheConnectionThatMadeASessionCanDriveIt) {
    RtspConnection owner(port_);
    Describe(owner);
    const std::string transport = "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n";
    const std::string first = RtspHeaderOf(owner.Request("SETUP", Control(0), "CSeq: 3\r\n" + transport), "Session");
    RtspConnection intruder(port_);
    const std::string second =
        RtspHeaderOf(intruder.Request("SETUP", Control(0), "CSeq: 1\r\n" + transport), "Session");
    ASSERT_NE(first, "-");
    ASSERT_NE(second, "-");
    EXPECT_NE(first, second);
    EXPECT_EQ(Sessions(), 2u);

    // The intruder knows the owner's id and tries everything with it.
    const std::string withFirst = "CSeq: 2\r\nSession: " + first + "\r\n";
    EXPECT_EQ(RtspStatusOf(intruder.Request("PLAY", base_ + "/", withFirst)), "RTSP/1.0 454 Session Not Found");
    EXPECT_EQ(RtspStatusOf(intruder.Request("TEARDOWN", base_ + "/", withFirst)), "RTSP/1.0 454 Session Not Found");
    EXPECT_EQ(RtspStatusOf(intruder.Request("SETUP", Control(1), withFirst + transport)),
              "RTSP/1.0 454 Session Not Found");
    EXPECT_EQ(Sessions(), 2u);
    EXPECT_EQ(Outputs(), 2u);
    EXPECT_EQ(RtspStatusOf(owner.Request("PLAY", base_ + "/", "CSeq: 4\r\nSession: " + first + "\r\n")),
              "RTSP/1.0 200 OK");
    EXPECT_EQ(RtspStatusOf(owner.Request("TEARDOWN", base_ + "/", "CSeq: 5\r\nSession: " + first + "\r\n")),
              "RTSP/1.0 200 OK");
    EXPECT_EQ(Sessions(), 1u);
}

TEST_F(RtspServerTest, SessionsWhoseClientWentQuietAreEndedByTheHousekeeping) {
    RtspConnection connection(port_);
    Describe(connection);
    const std::string transport = kTransport;
    const std::string session = SetUpSession(connection);
    ASSERT_NE(session, "-");
    const auto check = [&](int64_t advance) {
        return fixture_.OnEngine([&] {
            probe_->Advance(advance);
            fixture_.server().GetStreamFilter().CheckDetachedSessions();
            return fixture_.server().GetStreamFilter().SessionCount();
        });
    };
    const int64_t timeout = core::entrance::rtl::RTPSession::kDetachTimeout;
    EXPECT_EQ(check(timeout - 1000000), 1u);
    // A keep-alive request of the player counts; one from another connection
    // does not.
    RtspConnection other(port_);
    other.Request("OPTIONS", base_, "CSeq: 1\r\nSession: " + session + "\r\n");
    EXPECT_EQ(check(2000000), 0u);
    const std::string second =
        RtspHeaderOf(connection.Request("SETUP", Control(0), "CSeq: 4\r\n" + transport), "Session");
    EXPECT_EQ(check(timeout - 1000000), 1u);
    connection.Request("OPTIONS", base_, "CSeq: 5\r\nSession: " + second + "\r\n");
    EXPECT_EQ(check(2000000), 1u);
    EXPECT_EQ(check(timeout), 0u);
    EXPECT_EQ(Outputs(), 0u);
    EXPECT_EQ(TakenPorts(), 0u);
}

TEST_F(RtspServerTest, DescribeAnswersAtOnceFromAChannelThatRepliedAndRefusesWhenNoneOpens) {
    RtspConnection first(port_);
    Describe(first);
    RtspConnection second(port_);
    const std::string again = second.Request("DESCRIBE", base_ + "?enc=raw&url=" + kRtspStreamUrl, "CSeq: 4\r\n");
    EXPECT_EQ(RtspStatusOf(again), "RTSP/1.0 200 OK") << again;
    EXPECT_EQ(RtspHeaderOf(again, "CSeq"), "4");
    EXPECT_NE(again.find("a=control:" + channelId_ + "_0"), std::string::npos);

    fixture_.OnEngine([this] { return journal_->refuseOpen = true; });
    RtspConnection refused(port_);
    const std::string answer =
        refused.Request("DESCRIBE", base_ + "?enc=raw&url=rtmp://127.0.0.1:1/live/other", "CSeq: 1\r\n");
    EXPECT_EQ(RtspStatusOf(answer), "RTSP/1.0 403 Forbidden") << answer;
    EXPECT_EQ(RtspHeaderOf(answer, "CSeq"), "-");
    EXPECT_NE(answer.find("\r\n\r\n403 - Channels overflow, now "), std::string::npos) << answer;
}

// A client_port SETUP cannot use is refused with a line that says what was
// wrong with it.
TEST_F(RtspServerTest, UnusableClientPortsAreLogged) {
    RtspConnection connection(port_);
    Describe(connection);
    const struct {
        const char* ports;
        const char* line;
    } cases[] = {
        {"5001-5000", "Invalid clientport specification: 5001-5000"},
        {"0-1", "Invalid clientport specification: 0-1"},
        {"5000", "Not supported clientport format: 5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ports);
        supernodetest::EngineLogLines log;
        const std::string answer = connection.Request(
            "SETUP", Control(0), std::string("CSeq: 9\r\nTransport: RTP/AVP;unicast;client_port=") + c.ports + "\r\n");
        EXPECT_EQ(RtspStatusOf(answer), "RTSP/1.0 400 Bad Request") << answer;
        EXPECT_TRUE(log.Logged("core::entrance::RTSPServer", c.line));
    }
}

TEST_F(RtspServerTest, RequestDetailsInTheLogLeaveCredentialsOut) {
    testsupport::TempDir dir;
    const std::string file = (dir / "engine.log").string();
    ASSERT_TRUE(core::common::Log::Instance()->Open(4, file, false, false));
    RtspConnection connection(port_);
    const std::string answer =
        connection.Request("OPTIONS", base_, "CSeq: 1\r\nAuthorization: Basic c2VjcmV0\r\nCookie: token=hidden\r\n");
    EXPECT_EQ(RtspStatusOf(answer), "RTSP/1.0 200 OK");
    core::common::Log::Instance()->Open(0, "", false, false);
    const std::string log = testsupport::readFile(file);
    EXPECT_NE(log.find("[authorization:***] "), std::string::npos) << log;
    EXPECT_NE(log.find("[cseq:1] "), std::string::npos);
    EXPECT_EQ(log.find("c2VjcmV0"), std::string::npos);
    EXPECT_EQ(log.find("hidden"), std::string::npos);
}

}  // namespace
