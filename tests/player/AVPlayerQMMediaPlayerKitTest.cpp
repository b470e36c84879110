// The kit's duration helper over a real clip: an item's placeholder of
// exactly one second gives way to its asset's duration.
#include <cmath>

#include "QMMediaPlayerKit/Classes/Core/AVPlayerQMMediaPlayerKit.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "tests/player/MediaPlayerTestSupport.h"

namespace {

using av::MediaTime;

class AVPlayerQMMediaPlayerKitTest : public playertest::PlayerObjectTest {};

TEST_F(AVPlayerQMMediaPlayerKitTest, AnItemOfExactlyOneSecondTakesItsAssetsDuration) {
    ASSERT_TRUE(playertest::PlayerClips::shared().made);
    auto item = av::PlayerItem::playerItemWithURL(playertest::PlayerClips::shared().shortClip.string());
    ASSERT_TRUE(testsupport::runMainUntil([&] { return item->status() != av::ItemStatusUnknown; }, 30));
    ASSERT_EQ(item->status(), av::ItemStatusReadyToPlay);
    auto player = av::Player::create(item);
    const double assetSeconds = item->asset()->duration().seconds();
    EXPECT_NEAR(assetSeconds, 4, 0.1);
    EXPECT_DOUBLE_EQ(AVPlayerQMMediaPlayerKit::currentItemDuration(*player), assetSeconds);

    struct Case {
        MediaTime itemDuration;
        double expected;  // NaN: not a number
    };
    const double nan = std::nan("");
    for (const Case& c : {Case{MediaTime::fromSeconds(1.0), assetSeconds}, Case{MediaTime::fromSeconds(1.5), 1.5},
                          Case{MediaTime::fromSeconds(0.999), 0.999}, Case{MediaTime::indefinite(), nan},
                          Case{MediaTime::invalid(), nan}}) {
        item->setDurationForTesting(c.itemDuration);
        const double seconds = AVPlayerQMMediaPlayerKit::currentItemDuration(*player);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(seconds)) << seconds;
        else
            EXPECT_NEAR(seconds, c.expected, 1e-9) << c.itemDuration.seconds();
    }
}

}  // namespace
