// A live match on the player page's whole road: the demo service's stream
// information, the engine, the AV player's first frame, and a move behind
// the live edge that the engine receives as a time shift.
#include <algorithm>

#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlCoding.h"
#include "tests/player/PlayerPageTestSupport.h"

namespace {

class PlayerPageLiveTest : public playerpagetest::PlayerPageTest {};

TEST_F(PlayerPageLiveTest, TheFirstFrameFollowsTheLoadEventsAndATimeShiftReachesTheEngine) {
    auto page = makePage();
    page->startToPlay(request("l-8", QMMediaStreamTypeLive));
    ASSERT_TRUE(waitForItem(*page)) << engineLog();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->playFirstFrame(); }, 60)) << engineLog();

    const auto identifiers = events->identifiers();
    const auto begin = std::find(identifiers.begin(), identifiers.end(), "mediaplayer::begin_loading");
    const auto live = std::find(begin, identifiers.end(), "mediaplayer::begin_live_loading");
    const auto firstFrame = std::find(live, identifiers.end(), "mediaplayer::finished-loading");
    EXPECT_NE(firstFrame, identifiers.end()) << "loading, live loading, then the first frame";
    EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), "mediaplayer::finished-loading"), 1);

    const auto shifted = net::UrlCoding::percentEscape("&timeshift=-30");
    EXPECT_EQ(engineLogCount(shifted), 0u);
    page->playbackControlDidTimeShiftToPosition(*page->mediaPlayerControlBar(), 30);
    EXPECT_TRUE(testsupport::runMainUntil([&] { return engineLogCount(shifted) > 0; }, 30)) << engineLog();
    EXPECT_EQ(page->mediaPlayer()->currentTimeshiftPosition(), 30);
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey(QMMediaPlayerViewController::kTimeshiftUsedTimesKey),
              "1");
}

}  // namespace
