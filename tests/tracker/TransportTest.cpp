#include <gtest/gtest.h>

#include <chrono>

#include "PlayRequest.pb.h"
#include "tests/tracker/MsgTestSupport.h"
#include "veltra_tracker_ios/src/MsgSender.h"
#include "veltra_tracker_ios/src/RequestMsg.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"

using namespace veltra;
using namespace msgtest;

namespace {

// What one "send_time" property adds to an encoded request.
constexpr size_t kSendTimeSize = 28;

// A play report that encodes to exactly size bytes.
msg::PlayRequest playOfSize(size_t size) {
    msg::PlayRequest request;
    request.set_current_time(1700000000123);
    request.set_play_id("0123456789ABCDEF0123456789ABCDEF");
    request.set_app_id("sports");
    for (int attempt = 0; attempt < 2; ++attempt) {
        request.set_url("");
        size_t fill = size - request.ByteSizeLong();
        request.set_url(std::string(fill, 'u'));
        // The url's length prefix may have grown by a byte or two.
        request.set_url(std::string(fill - (request.ByteSizeLong() - size), 'u'));
        if (request.ByteSizeLong() == size) return request;
        request.set_vid("v");  // moves the fill off a prefix boundary
    }
    ADD_FAILURE() << "no play report of " << size << " bytes";
    return request;
}

std::unique_ptr<RequestMsg<msg::PlayRequest>> playMsg(const msg::PlayRequest& request, int32_t ext = 2) {
    return std::make_unique<RequestMsg<msg::PlayRequest>>(MsgKinds::VideoPlay, request, ext, 1);
}

std::string bytesOf(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

class TransportTest : public MsgFixture {};

}  // namespace

TEST_F(TransportTest, FrameHeaderCarriesTypeExtAndLengthAndRefusesWhatDoesNotFit) {
    struct Case {
        size_t body;
        uint8_t ext;
        std::string header;  // "" when refused
    };
    const Case cases[] = {
        {300, 2, bytesOf({0x06, 0x02, 0x02, 0x00, 0x00, 0x01, 0x2C})},
        {19993, 1, bytesOf({0x06, 0x02, 0x01, 0x00, 0x00, 0x4E, 0x19})},
        {19994, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::vector<uint8_t> frame(MsgSender::kFrameCapacity + 64, 0xEE);
        msg::PlayRequest request = playOfSize(c.body);
        size_t length = MsgSender::buildFrame(6, c.ext, request, frame.data());
        if (c.header.empty()) {
            EXPECT_EQ(length, 0u);
            EXPECT_EQ(frame[0], 0xEE);
            continue;
        }
        ASSERT_EQ(length, 7 + c.body);
        EXPECT_EQ(std::string(frame.begin(), frame.begin() + 7), c.header);
        EXPECT_EQ(std::string(frame.begin() + 7, frame.begin() + length), request.SerializeAsString());
        EXPECT_EQ(frame[MsgSender::kFrameCapacity], 0xEE);
    }
}

TEST_F(TransportTest, ReplyDecidesResultAndNoSocketStaysOpen) {
    Collector collector;
    useCollector(collector);
    struct Case {
        const char* reply;
        int result;
    };
    const Case cases[] = {{"0", 0}, {"1", 3}, {"close", 3}, {"silent", 3}, {"-1", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        collector.setReply(c.reply);
        size_t before = collector.frames().size();
        int files = openFileCount();
        auto started = std::chrono::steady_clock::now();
        auto msg = playMsg(playOfSize(300 - kSendTimeSize));
        EXPECT_EQ(msg->sendToServer(), c.result);
        auto took = std::chrono::steady_clock::now() - started;
        // The silent collector waits out the test's 400 ms time-out; the
        // bound leaves a loaded machine seconds and stays under the 10 s a
        // sender that ignored the setting would wait.
        EXPECT_LT(took, std::chrono::milliseconds(400 + 4500));
        EXPECT_EQ(openFileCount(), files);
        ASSERT_TRUE(collector.waitForFrames(before + 1));
        std::string frame = collector.frames()[before];
        EXPECT_EQ(frame.substr(0, 7), bytesOf({0x06, 0x02, 0x02, 0x00, 0x00, 0x01, 0x2C}));
        ASSERT_EQ(frame.size(), 307u);
        std::string decoded = decodeWithProtoc("msg.PlayRequest", frame.substr(7));
        ASSERT_FALSE(decoded.empty());
        EXPECT_EQ(decodedKeys(decoded), std::vector<std::string>{"send_time"});
        EXPECT_NE(decoded.find("play_id: \"0123456789ABCDEF0123456789ABCDEF\""), std::string::npos);
    }
}

TEST_F(TransportTest, ClosedPortIsNoConnectionAndAddsNoSendTime) {
    int files = openFileCount();
    auto msg = playMsg(playOfSize(100));
    EXPECT_EQ(msg->sendToServer(), MsgBase::kNoConnection);
    EXPECT_EQ(msg->request().props_size(), 0);
    EXPECT_EQ(openFileCount(), files);
}

TEST_F(TransportTest, EveryConnectedAttemptAddsItsSendTime) {
    Collector collector;
    useCollector(collector);
    auto msg = playMsg(playOfSize(200));
    collector.setReply("1");
    EXPECT_EQ(msg->sendToServer(), MsgBase::kNotAccepted);
    collector.setReply("0");
    EXPECT_EQ(msg->sendToServer(), MsgBase::kAccepted);
    ASSERT_TRUE(collector.waitForFrames(2));
    std::string decoded = decodeWithProtoc("msg.PlayRequest", collector.frames()[1].substr(7));
    EXPECT_EQ(decodedKeys(decoded), (std::vector<std::string>{"send_time", "send_time"}));
    EXPECT_LE(msg->request().props(0).value(), msg->request().props(1).value());
}

TEST_F(TransportTest, OversizedOrIncompleteMessageIsRefusedUnsent) {
    Collector collector;
    useCollector(collector);
    msg::PlayRequest incomplete;
    incomplete.set_current_time(1);  // no play id
    for (const msg::PlayRequest& request : {playOfSize(MsgSender::kMaxBodySize + 1), incomplete}) {
        int files = openFileCount();
        EXPECT_EQ(playMsg(request)->sendToServer(), MsgBase::kSendFailed);
        EXPECT_EQ(openFileCount(), files);
    }
    // A good message after them is the first frame the collector sees.
    EXPECT_EQ(playMsg(playOfSize(80))->sendToServer(), MsgBase::kAccepted);
    ASSERT_TRUE(collector.waitForFrames(1));
    EXPECT_EQ(collector.frames()[0].size(), 7u + 80 + kSendTimeSize);
}
