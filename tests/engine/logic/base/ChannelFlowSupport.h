#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/storage/MemoryBucket.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/logic/base/EventListener.h"
#include "tests/engine/core/supernode/HttpDownloaderTestAccess.h"
#include "tests/engine/logic/base/LogicTestSupport.h"

namespace logic::base::testing {

// What the local server would hear from a channel.
class RecordingListener : public logic::base::EventListener {
public:
    void OnPieceDataComplete(Channel* channel, int64_t segmentId, int64_t pieceIndex) override {
        events.emplace_back(segmentId, pieceIndex);
    }
    void OnSegmentBytesArrived(Channel* channel, int64_t segmentId, int64_t arrived) override {
        arrivals.emplace_back(segmentId, arrived);
    }
    int Replies() const {
        int count = 0;
        for (const auto& event : events) count += event.first == -1 ? 1 : 0;
        return count;
    }
    std::vector<std::pair<int64_t, int64_t>> events;
    std::vector<std::pair<int64_t, int64_t>> arrivals;  // segment, bytes held
};

// A channel kind whose schedule start can be made to fail and whose
// downloads are answered by the test instead of the network.
class FlowChannel : public Channel {
public:
    FlowChannel(int32_t kind, const std::string& url, Manager* manager, boost::asio::io_context& io,
                logic::base::EventListener* listener)
        : Channel(kind, url, TestChannel::Parse(url), manager, io, listener) {}
    ~FlowChannel() override = default;

    bool StartSchedule() override {
        ++scheduleStarts;
        return startResult;
    }
    void RunSchedule(bool p2pTriggered) override { ++scheduleRuns; }
    void OnChannelError(int32_t code, const std::string& details) override { errors.emplace_back(code, details); }
    std::shared_ptr<core::storage::Bucket> GetBucket() override { return bucket; }

    // Completes the current download as if the server had answered.
    bool Answer(int32_t status, const std::string& body) {
        if (!open_.download) return false;
        core::supernode::HttpDownloader::Response& response = Edit(*open_.download).response;
        response.responseCode = status;
        response.responseDetails = "test";
        response.responseBody = body;
        response.remoteAddress = "127.0.0.1:80";
        return HandleHttpComplete(open_.download.get());
    }

    bool startResult = true;
    int scheduleStarts = 0;
    int scheduleRuns = 0;
    std::vector<std::pair<int32_t, std::string>> errors;
    std::shared_ptr<core::storage::Bucket> bucket;
};

class ChannelFlowTest : public LogicTest {
protected:
    std::shared_ptr<FlowChannel> OpenChannel(int32_t kind = Channel::kKindVod, const std::string& url = kPlayUrl,
                                             const json::Value& params = json::Value(json::objectValue)) {
        auto channel = std::make_shared<FlowChannel>(kind, url, &manager, io, &listener);
        channel->SetParams(params, json::Value(), {});
        EXPECT_TRUE(channel->Open());
        Inside(channel).open.gslbRequestUrl = "http://127.0.0.9:9/gslb";
        return channel;
    }
    std::shared_ptr<core::storage::MemoryBucket> NewBucket() {
        auto bucket = std::make_shared<core::storage::MemoryBucket>();
        EXPECT_TRUE(bucket->Open());
        return bucket;
    }

    static constexpr const char* kPlayUrl = "http://cdn.test/vod/a?x=1";
    RecordingListener listener;
    Manager manager{io, environment};
};

}  // namespace logic::base::testing
