#include "engine/logic/rtlstream/MetadatafromRTMP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/protocol/cdn/rtmp/Amf0Writer.h"

namespace logic::rtlstream {
namespace {

std::vector<uint8_t> Metadata(const std::vector<std::pair<std::string, double>>& numbers) {
    std::vector<uint8_t> bytes;
    protocol::cdn::rtmp::Amf0Writer writer(bytes);
    writer.BeginObject();
    for (const auto& [name, value] : numbers) {
        writer.WritePropertyName(name);
        writer.WriteNumber(value);
    }
    writer.EndObject();
    return bytes;
}

// The node's metadata is outside input: a size, rate or codec id no field
// can hold counts as missing rather than wrapping to another value.
TEST(MetadatafromRTMPTest, NumbersOutOfRangeCountAsMissing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MetadatafromRTMP media;
    const auto bytes = Metadata({{"videocodecid", 7},
                                 {"width", 1.22502e41},
                                 {"height", -1e300},
                                 {"videodatarate", nan},
                                 {"audiocodecid", 10},
                                 {"audiosamplerate", -44100},
                                 {"audiosamplesize", 1e10}});
    ASSERT_TRUE(media.updateMeta(bytes.data(), bytes.size()));
    ASSERT_TRUE(media.video && media.audio);
    EXPECT_EQ(media.video->width, 0);
    EXPECT_EQ(media.video->height, 0);
    EXPECT_EQ(media.video->dataRate, 0);
    EXPECT_EQ(media.audio->sampling, core::media::lib::AacAudioConfig::kSamplingUnset);
    EXPECT_EQ(media.audio->sampleSize, 0u);

    MetadatafromRTMP unknown;
    const auto huge = Metadata({{"videocodecid", 1e30}, {"audiocodecid", -1e19}, {"width", 1280}});
    ASSERT_TRUE(unknown.updateMeta(huge.data(), huge.size()));
    EXPECT_FALSE(unknown.video) << "a codec id beyond any integer is no codec";
    EXPECT_FALSE(unknown.audio);

    MetadatafromRTMP plain;
    const auto usual = Metadata(
        {{"videocodecid", 7}, {"width", 1280.9}, {"height", 720}, {"audiocodecid", 10}, {"audiosamplerate", 44100}});
    ASSERT_TRUE(plain.updateMeta(usual.data(), usual.size()));
    EXPECT_EQ(plain.video->width, 1280);
    EXPECT_EQ(plain.video->height, 720);
    EXPECT_EQ(plain.audio->sampling, 44100u);
}

}  // namespace
}  // namespace logic::rtlstream
