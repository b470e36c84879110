#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/logic/rtlstream/MediafromRTMPBase.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

namespace {

// Records the elementary frames the base hands on.
class ElementaryRecorder : public logic::rtlstream::MediafromRTMPBase {
public:
    std::vector<std::string> frames;  // "v@time" or "a@time"
    std::string lastAudio;

protected:
    bool initOutput() override { return true; }
    void onVideoFrame() override { frames.push_back("v@" + std::to_string(videoTime)); }
    void onAudioFrame() override {
        frames.push_back("a@" + std::to_string(audioTime));
        lastAudio = audioFrame;
    }
};

// AMF0 ECMA array {videocodecid: 7, audiocodecid: 10}.
std::vector<uint8_t> Metadata() {
    std::vector<uint8_t> bytes = {0x08, 0, 0, 0, 2};
    auto number = [&](const std::string& name, uint8_t high) {
        bytes.push_back(0);
        bytes.push_back(static_cast<uint8_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        const uint8_t value[] = {0x00, 0x40, high, 0, 0, 0, 0, 0, 0};  // 7.0 or 10.0 by high
        bytes.insert(bytes.end(), value, value + sizeof(value));
    };
    number("videocodecid", 0x1C);
    number("audiocodecid", 0x24);
    bytes.insert(bytes.end(), {0, 0, 9});
    return bytes;
}

class MediafromRTMPBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint32_t ids[] = {0, 64};
        media.setChannels(2, ids);
        const auto meta = Metadata();
        media.updateMeta(meta.data(), meta.size());
        Push({0x17, 0x00, 0, 0, 0, 1, 0x42, 0x00, 0x1E, 0xFF, 0xE1, 0, 2, 0x67, 0x42, 1, 0, 2, 0x68, 0xCE}, 0, 1000);
        Push({0xAF, 0x00, 0x12, 0x10}, 1, 1000);
    }
    void Push(std::vector<uint8_t> bytes, uint32_t index, uint32_t timestamp) {
        media.pushPayload(bytes.data(), bytes.size(), index, timestamp, -1);
    }
    void Key(uint32_t t) { Push({0x17, 0x01, 0, 0, 0, 0, 0, 0, 2, 0x65, 0x88}, 0, t); }
    void Inter(uint32_t t) { Push({0x27, 0x01, 0, 0, 0, 0, 0, 0, 2, 0x41, 0x9A}, 0, t); }
    void Audio(uint32_t t) { Push(std::vector<uint8_t>(102, 0xAF), 1, t); }

    supernodetest::QuietEngineLog log;
    ElementaryRecorder media;
};

}  // namespace

TEST_F(MediafromRTMPBaseTest, WaitsForAKeyFrameAndTimesFramesFromIt) {
    Audio(1010);
    Inter(1020);
    Key(1040);
    Audio(1050);
    Inter(1080);
    EXPECT_EQ(media.frames, (std::vector<std::string>{"v@0", "a@10", "v@40"}));
    // A 100-byte AAC frame of an AAC configuration 12 10, stereo.
    ASSERT_EQ(media.lastAudio.size(), 107u);
    EXPECT_EQ(media.lastAudio.substr(0, 7), std::string("\xFF\xF1\x50\x80\x0D\x7F\xFC", 7));
}

TEST_F(MediafromRTMPBaseTest, LossWindowDropsVideoThenWaitsForTheNextKeyFrame) {
    Key(1000);
    logic::base::QualityWarning start{-1, 1, 1100};
    media.onQualityWarning(&start);
    logic::base::QualityWarning later{-1, 1, 1150};
    media.onQualityWarning(&later);  // a later start leaves the window as it is
    logic::base::QualityWarning end{0, 0, 1300};
    media.onQualityWarning(&end);
    Inter(1100);  // not after the start: passes
    Inter(1200);  // inside: dropped
    Inter(1300);  // at the end: dropped
    Inter(1320);  // past the end: clears the window, waits for a key frame
    Audio(1330);
    Key(1400);
    EXPECT_EQ(media.frames, (std::vector<std::string>{"v@0", "v@100", "v@0"}));
}
