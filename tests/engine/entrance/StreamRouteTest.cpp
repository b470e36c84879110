#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/media/Media.h"
#include "engine/core/supernode/Enviroment.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/entrance/PlayTestSupport.h"

namespace {

using entrancetest::FakeChannel;
using entrancetest::PlayFixture;

// What the stream channels of one test did, kept apart from them so that it
// can be read after they are gone.
struct Journal {
    std::vector<std::string> events;
    std::set<logic::base::Media*> outputs;
};

// A real-time channel without a source: it records its outputs.
class StreamChannel : public FakeChannel {
public:
    StreamChannel(const std::string& url, const core::supernode::Url& parsed, logic::base::Manager* manager,
                  boost::asio::io_context& io, logic::base::EventListener* listener, std::shared_ptr<Journal> journal)
        : FakeChannel(kKindStream, url, parsed, manager, io, listener), journal_(std::move(journal)) {}
    ~StreamChannel() override { journal_->events.push_back("destroyed"); }

    void AttachStreamOutput(void* output, bool detach) override {
        auto* media = static_cast<logic::base::Media*>(output);
        journal_->events.push_back(detach ? "detach" : "attach");
        if (detach) {
            journal_->outputs.erase(media);
        } else {
            journal_->outputs.insert(media);
        }
    }

private:
    std::shared_ptr<Journal> journal_;
};

class StreamManager : public logic::base::Manager {
public:
    StreamManager(boost::asio::io_context& io, core::supernode::Enviroment& environment,
                  std::shared_ptr<Journal> journal)
        : logic::base::Manager(io, environment), journal_(std::move(journal)) {}
    std::shared_ptr<logic::base::Channel> CreateChannel(int32_t, const std::string& playUrl,
                                                        const core::supernode::Url& parsedUrl,
                                                        logic::base::EventListener* listener) override {
        return std::make_shared<StreamChannel>(playUrl, parsedUrl, this, GetIoService(), listener, journal_);
    }

private:
    std::shared_ptr<Journal> journal_;
};

constexpr const char* kStreamUrl = "rtmp://127.0.0.1:1/live/x";

class StreamRouteTest : public ::testing::Test {
protected:
    StreamRouteTest() {
        fixture_.OnEngine([] {
            return core::supernode::Edit(*core::supernode::Enviroment::Instance()).settings.rtlStreamEnabled = true;
        });
    }

    std::string Url(const std::string& path) const {
        return "'" + fixture_.url(path + "?enc=raw&url=" + kStreamUrl) + "'";
    }
    size_t Outputs() {
        return fixture_.OnEngine([this] { return journal_->outputs.size(); });
    }
    bool WaitForOutputs(size_t count) {
        for (int i = 0; i < 500; ++i) {
            if (Outputs() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    size_t WaitingAfterSweep() {
        return fixture_.OnEngine([this] {
            fixture_.server().SweepWaitingList();
            return fixture_.server().GetWaitingRecords().size();
        });
    }
    void Reply(int32_t code, const std::string& details, const std::string& body) {
        fixture_.OnEngine([&] {
            fixture_.server().GetManager().FindChannelByUrl(kStreamUrl)->ReplyToPlayer(code, details, body);
            return true;
        });
    }

    std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
    PlayFixture fixture_{[journal = journal_](boost::asio::io_context& io, core::supernode::Enviroment& environment) {
        return std::make_shared<StreamManager>(io, environment, journal);
    }};
};

TEST_F(StreamRouteTest, OnlyPathsNamingTsOrFlvGetAnOutput) {
    struct Case {
        const char* path;
        bool output;
    };
    const Case cases[] = {
        {"/stream/live.ts", true}, {"/stream/live.flv", true},  {"/stream.ts/x", true},
        {"/stream/live", false},   {"/stream/live.mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string response = fixture_.Curl("--max-time 1 " + Url(c.path));
        if (c.output) {
            EXPECT_NE(response.find("timed out"), std::string::npos) << "the answer waits for the stream";
        } else {
            EXPECT_EQ(response.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << response;
            EXPECT_NE(response.find("Content-Type: text/plain\r\n"), std::string::npos) << response;
            EXPECT_EQ(entrancetest::BodyOf(response), "");
        }
    }
    // ".ts" in the query alone does not count.
    const std::string response = fixture_.Curl(Url("/stream/live") + "'&x=.ts'");
    EXPECT_EQ(response.rfind("HTTP/1.1 404", 0), 0u) << response;
}

TEST_F(StreamRouteTest, AClientThatLeavesFreesItsOutputAtOnce) {
    auto client = fixture_.CurlAsync("--max-time 1 " + Url("/stream/live.flv"));
    ASSERT_TRUE(WaitForOutputs(1));
    client.get();
    // No frame ever reaches the output: the client leaving alone frees it.
    EXPECT_TRUE(WaitForOutputs(0));
    EXPECT_EQ(WaitingAfterSweep(), 0u);
}

TEST_F(StreamRouteTest, AnOutputLeavingAfterItsChannelNeverReachesTheChannel) {
    auto client = fixture_.CurlAsync("--max-time 1 " + Url("/stream/live.ts"));
    ASSERT_TRUE(WaitForOutputs(1));
    EXPECT_TRUE(fixture_.OnEngine([this] { return fixture_.server().GetManager().Close(kStreamUrl); }));
    const std::vector<std::string> closed = {"attach", "destroyed"};
    EXPECT_EQ(fixture_.OnEngine([this] { return journal_->events; }), closed)
        << "the output does not keep its channel alive";
    client.get();
    for (int i = 0; i < 500 && WaitingAfterSweep() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(WaitingAfterSweep(), 0u) << "the server saw the client leave";
    EXPECT_EQ(fixture_.OnEngine([this] { return journal_->events; }), closed)
        << "nothing reached the channel once it was gone";
}

TEST_F(StreamRouteTest, TheChannelsReplyReachesOnlyRequestsWithoutAStream) {
    auto client = fixture_.CurlAsync(Url("/stream/live.flv"));
    ASSERT_TRUE(WaitForOutputs(1));
    // A success reply leaves the stream request alone: the output answers it.
    Reply(200, "OK", "m=video 0 RTP/AVP 96\r\n");
    EXPECT_EQ(WaitingAfterSweep(), 1u);
    // A failure goes to the waiting request at once.
    Reply(500, "Meta Request Failed", "");
    const std::string response = client.get();
    EXPECT_EQ(response.rfind("HTTP/1.1 500 Meta Request Failed\r\n", 0), 0u) << response;
    EXPECT_EQ(WaitingAfterSweep(), 0u);
}

}  // namespace
