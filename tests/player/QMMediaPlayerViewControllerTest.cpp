// The player page's embedding interface: quick starts merged into one,
// the first start without delay, stop cancelling a waiting start, the
// play-road errors, and the choice of quality.
#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ServiceHosts.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/player/PlayerTestSupport.h"

namespace {

using foundation::RunLoop;

class QMMediaPlayerViewControllerTest : public playertest::RegisteredKitTest {
protected:
    void SetUp() override {
        RegisteredKitTest::SetUp();
        foundation::Clock::useVirtual();
        RunLoop::main().resetForTesting();
        ASSERT_TRUE(demo.started());
        net::ServiceHosts::shared().setBase(demo.baseUrl());
        page = std::make_shared<QMMediaPlayerViewController>();
        page->loadViewIfNeeded();
    }
    void TearDown() override {
        page.reset();
        foundation::DispatchQueue::drainForTesting();
        RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
        RegisteredKitTest::TearDown();
    }
    // Stream-information requests the service logged for the identifier.
    size_t asked(const std::string& identifier) const {
        std::string log = testsupport::readFile(demo.requestLog());
        size_t count = 0;
        for (size_t at = log.find("play2/vod"); at != std::string::npos; at = log.find("play2/vod", at + 1))
            count += log.substr(at, log.find('\n', at) - at).find(identifier) != std::string::npos;
        return count;
    }
    // Lets the main loop answer whatever arrives for a moment of real time.
    static void settle() { RunLoop::main().runFor(0.3); }

    appstest::DemoServiceProcess demo;
    std::shared_ptr<QMMediaPlayerViewController> page;
};

std::shared_ptr<QMMediaPlayRequest> vod(const std::string& identifier) {
    return QMMediaPlayRequest::playRequestWithIdentifier(identifier, QMMediaStreamTypeVOD, "片名", "");
}

TEST_F(QMMediaPlayerViewControllerTest, QuickStartsMergeTheFirstWaitsForNothingAndStopCancels) {
    page->startToPlay(vod("missing"));
    EXPECT_EQ(page->playRequest()->identifier, "missing");
    ASSERT_TRUE(testsupport::runMainUntil([&] { return asked("missing") == 1; }, 10)) << "first start at once";
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->currentMediaPlayerState() == 7; }, 10));
    EXPECT_TRUE(page->lastErrorIdentifier()) << "the failed answer ends the start in an error";

    page->startToPlay(vod("missing"));
    page->startToPlay(nullptr);  // replays the kept request
    settle();
    EXPECT_EQ(asked("missing"), 1u) << "a later start waits";
    RunLoop::main().advance(QMMediaPlayerViewController::kStartDelay);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return asked("missing") == 2; }, 10));
    RunLoop::main().advance(1);
    settle();
    EXPECT_EQ(asked("missing"), 2u) << "two quick starts are one";

    page->startToPlay(vod("missing"), 12);
    page->stop();
    RunLoop::main().advance(1);
    settle();
    EXPECT_EQ(asked("missing"), 2u) << "stopped before it ran";
}

TEST_F(QMMediaPlayerViewControllerTest, RequestWithoutIdentifierFailsWithError10) {
    page->startToPlay(vod(""));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->lastErrorIdentifier().has_value(); }, 5));
    EXPECT_EQ(*page->lastErrorIdentifier(), QMMediaPlayerViewController::kErrorNoIdentifier);
    EXPECT_EQ(page->currentMediaPlayerState(), QMMediaPlayerStateFailed);
}

std::shared_ptr<QMMediaStreamSchedulingMetadata> metadata(QMMediaStreamType type,
                                                          const std::vector<std::string>& qualities) {
    auto result = std::make_shared<QMMediaStreamSchedulingMetadata>();
    result->setType(type);
    QMMediaStreamSchedulingMetadata::Items items;
    for (const auto& quality : qualities) {
        auto item = std::make_shared<QMMediaPlayerItem>("id", type, quality);
        item->setPreferredSchedulingStreamURL("http://127.0.0.1/" + quality);
        items.push_back(item);
    }
    result->setAvailableQualifiedStreamItems(items);
    return result;
}

// The stored preference first, then the kind's default, then the first;
// the two last become the preference of their kind.
TEST_F(QMMediaPlayerViewControllerTest, QualityChoice) {
    struct Case {
        QMMediaStreamType type;
        std::optional<std::string> stored;
        std::vector<std::string> offered;
        std::string chosen;
        std::optional<std::string> storedAfter;
    };
    const std::vector<Case> cases{
        {QMMediaStreamTypeVOD, "mp4_350", {"mp4_1300", "mp4_350", "mp4_800"}, "mp4_350", "mp4_350"},
        {QMMediaStreamTypeVOD, std::nullopt, {"mp4_1300", "mp4_800"}, "mp4_800", "mp4_800"},
        {QMMediaStreamTypeVOD, "mp4_2000", {"mp4_1300", "mp4_350"}, "mp4_1300", "mp4_1300"},
        {QMMediaStreamTypeLive, std::nullopt, {"flv_350"}, "flv_350", "flv_350"},
        {QMMediaStreamTypeLive, std::nullopt, {"flv_350", "flv_1000"}, "flv_1000", "flv_1000"},
    };
    for (const auto& c : cases) {
        int kind = c.type == QMMediaStreamTypeVOD ? 0 : 1;
        auto& defaults = foundation::UserDefaults::standard();
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObjectForKey(key);
        QMMediaPlayerSetPreferredQualityName(c.stored, kind);
        auto chosen = QMMediaPlayerViewController::chooseStreamItem(*metadata(c.type, c.offered));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->qualityName(), c.chosen);
        EXPECT_EQ(QMMediaPlayerPreferredQualityName(kind), c.storedAfter);
    }
    EXPECT_FALSE(QMMediaPlayerViewController::chooseStreamItem(*metadata(QMMediaStreamTypeVOD, {})));
}

}  // namespace
