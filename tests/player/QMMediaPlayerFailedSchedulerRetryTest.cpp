// The error view's retry after the CDN's scheduler failed a time shift and
// came back. The engine keeps a failed live channel with its error answer
// until its idle sweep closes it a minute later, and the retry asks for the
// same time-shift URL: unless the engine is told to stop that stream first,
// the retry gets the stored failure without the scheduler being asked. The
// demo service plays the scheduler, on the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/Clock.h"
#include "platform/net/HttpSession.h"
#include "tests/player/PlayerPageTestSupport.h"

namespace {

using Page = QMMediaPlayerViewController;

constexpr const char* kSchedulerPath = "/cdn/gslb/live/";
// A retry on a quiet machine plays within a second; the bound leaves room
// for a machine loaded by parallel builds, and stays far under the minute
// the engine would keep the failure.
constexpr double kRetryPlaysWithin = 5;

class FailedSchedulerRetryTest : public playerpagetest::PlayerPageTest {
protected:
    void SetUp() override {
        PlayerPageTest::SetUp();
        // The engine and the scheduler keep real time.
        foundation::Clock::useReal();
    }
    // "ok" or a failure mode of the demo service's scheduler switch.
    void schedulerAnswers(const std::string& mode) const {
        const auto set = net::HttpSession::syncGET(demo.baseUrl() + "/demo/control?scheduler=" + mode, 10);
        ASSERT_EQ(set.response.statusCode, 200) << set.response.body;
    }
    // Waits until the page plays a new item or shows its error view.
    static bool playsAnotherItemOrFails(const Page& page, const std::shared_ptr<av::PlayerItem>& before) {
        const auto ended = [&] {
            const auto item = page.mediaPlayer() ? page.mediaPlayer()->currentPlayerItem() : nullptr;
            const bool plays = item && item != before && page.currentMediaPlayerState() == QMMediaPlayerStatePlaying;
            return page.playErrorView() || plays;
        };
        return testsupport::runMainUntil(ended, 60);
    }
    // Whether the picture moves on by half a second.
    static bool playbackMovesOn(const Page& page) {
        const double from = page.currentPlaybackTime();
        return testsupport::runMainUntil([&] { return page.currentPlaybackTime() > from + 0.5; }, 30);
    }
    // The engine's lines about its channels opening, failing and closing.
    std::string engineChannelLines() const {
        std::istringstream log(engineLog());
        std::string line, lines;
        const auto named = [&line](const char* text) { return line.find(text) != std::string::npos; };
        while (std::getline(log, line))
            if (named("playUrlSync2 http data") || named("Open new") || named("open failed") || named("Close") ||
                named("Request stop"))
                lines += line + "\n";
        return lines;
    }
};

TEST_F(FailedSchedulerRetryTest, RetryAfterAFailedTimeShiftAsksTheSchedulerAgainAndPlays) {
    auto page = makePage();
    page->startToPlay(request("l-1", QMMediaStreamTypeLive));
    ASSERT_TRUE(waitForItem(*page, 60)) << engineLog();
    ASSERT_TRUE(playsAnotherItemOrFails(*page, nullptr));
    ASSERT_FALSE(page->playErrorView()) << engineChannelLines();
    ASSERT_TRUE(playbackMovesOn(*page));

    schedulerAnswers("fail");
    page->playbackControlDidTimeShiftToPosition(*page->mediaPlayerControlBar(), 60);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->playErrorView() != nullptr; }, 60))
        << engineChannelLines();
    EXPECT_EQ(page->lastErrorIdentifier(), Page::kErrorItemFailed) << "030002";

    schedulerAnswers("ok");
    const size_t askedBefore = served(kSchedulerPath);
    const auto failed = page->mediaPlayer()->currentPlayerItem();
    const auto retried = std::chrono::steady_clock::now();
    page->mediaPlayerErrorViewShouldRetryToPlay();
    // The retry takes the error view down on the main loop's next turn.
    ASSERT_TRUE(testsupport::runMainUntil([&] { return !page->playErrorView(); }, 5));
    ASSERT_TRUE(playsAnotherItemOrFails(*page, failed)) << engineChannelLines();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - retried).count();
    EXPECT_GT(served(kSchedulerPath), askedBefore) << "the scheduler was not asked again";
    ASSERT_FALSE(page->playErrorView()) << "the retry got the stored failure\n" << engineChannelLines();
    EXPECT_EQ(page->mediaPlayer()->currentTimeshiftPosition(), 60);
    EXPECT_LT(took, kRetryPlaysWithin);
    EXPECT_TRUE(playbackMovesOn(*page));
    RecordProperty("retrySeconds", std::to_string(took));
}

}  // namespace
