#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/logic/rtlstream/RTMPSourceForMultiMediaAdapter.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

using logic::rtlstream::RTMPSourceForMultiMediaAdapter;

namespace {

// Records every call it receives as one line.
class RecordingMedia : public logic::base::Media {
public:
    std::vector<std::string> calls;

    void setChannels(uint32_t count, const uint32_t* ids) override {
        Media::setChannels(count, ids);
        calls.push_back("channels " + std::to_string(count));
    }
    using Media::updateMeta;
    void updateMeta(const uint8_t* data, size_t length) override {
        calls.push_back("meta " + std::string(reinterpret_cast<const char*>(data), length));
    }
    using Media::pushPayload;
    void pushPayload(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp, int32_t) override {
        char line[64];
        snprintf(line, sizeof(line), "frame %u %02X%02X @%u", index, data[0], length > 1 ? data[1] : 0xFF, timestamp);
        calls.push_back(line);
    }
    void stop() override { calls.push_back("stop"); }
};

const uint32_t kIds[] = {0, 64};
const std::vector<uint8_t> kAvcHeader = {0x17, 0x00, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kAacHeader = {0xAF, 0x00, 0x12, 0x10};
const std::vector<uint8_t> kKeyFrame = {0x17, 0x01, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kInterFrame = {0x27, 0x01, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kAudioFrame = {0xAF, 0x01, 0x21};

class AdapterTest : public ::testing::Test {
protected:
    void Push(const std::vector<uint8_t>& bytes, uint32_t index, uint32_t timestamp) {
        adapter.pushPayload(bytes.data(), bytes.size(), index, timestamp, -1);
    }
    void StartStream() {
        adapter.setChannels(2, kIds);
        const std::string meta = "M";
        adapter.updateMeta(reinterpret_cast<const uint8_t*>(meta.data()), meta.size());
        Push(kAvcHeader, 0, 0);
        Push(kAacHeader, 1, 0);
        Push(kKeyFrame, 0, 0);
    }

    supernodetest::QuietEngineLog log;
    RTMPSourceForMultiMediaAdapter adapter;
};

}  // namespace

TEST_F(AdapterTest, LateOutputGetsLayoutMetadataAndHeadersBeforeItsFirstFrame) {
    StartStream();
    RecordingMedia late;
    adapter.AddOutput(&late);
    Push(kInterFrame, 0, 40);
    Push(kAudioFrame, 1, 46);
    const std::vector<std::string> expected = {"channels 2",       "channels 2",       "meta M",
                                               "frame 1 AF00 @40", "frame 0 1700 @40", "frame 0 2701 @40",
                                               "frame 1 AF01 @46"};
    EXPECT_EQ(late.calls, expected);
}

TEST_F(AdapterTest, EarlyOutputSeesEachHeaderOnceAsTheFrameItself) {
    RecordingMedia early;
    adapter.AddOutput(&early);
    EXPECT_TRUE(early.calls.empty()) << "nothing known yet";
    StartStream();
    Push(kAvcHeader, 0, 80);  // a new sequence header mid-stream
    const std::vector<std::string> expected = {"channels 2",      "channels 2",      "meta M",
                                               "frame 0 1700 @0", "frame 1 AF00 @0", "frame 0 1701 @0",
                                               "frame 0 1700 @80"};
    EXPECT_EQ(early.calls, expected);
}

TEST_F(AdapterTest, WhatIsKeptAsTheVideoHeader) {
    adapter.setChannels(2, kIds);
    RecordingMedia late;
    // A one-byte AVC body is no sequence header; a frame of type 5 is kept.
    Push({0x17}, 0, 0);
    adapter.AddOutput(&late);
    Push(kInterFrame, 0, 10);
    EXPECT_EQ(late.calls.back(), "frame 0 2701 @10");
    EXPECT_EQ(late.calls.size(), 2u);
    Push({0x52, 0x00}, 0, 20);
    RecordingMedia later;
    adapter.AddOutput(&later);
    Push(kInterFrame, 0, 30);
    EXPECT_EQ(later.calls, (std::vector<std::string>{"channels 2", "frame 0 5200 @30", "frame 0 2701 @30"}));
}

TEST_F(AdapterTest, RemovalAndTheRemoveCallbackOutlivingTheAdapter) {
    RecordingMedia never;
    adapter.RemoveOutput(&never);
    EXPECT_EQ(adapter.OutputCount(), 0u);

    RecordingMedia output;
    adapter.AddOutput(&output);
    adapter.MakeRemoveCallback (&output)();
    EXPECT_FALSE(adapter.HasOutput(&output));

    std::function<void()> orphan;
    {
        RTMPSourceForMultiMediaAdapter gone;
        gone.AddOutput(&output);
        orphan = gone.MakeRemoveCallback(&output);
    }
    orphan();  // must not reach the destroyed adapter
    SUCCEED();
}
