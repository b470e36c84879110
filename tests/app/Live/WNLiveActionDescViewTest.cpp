#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Live/WNLiveActionDescView.h"
#include "Classes/Live/WNLiveActionHeaderFooterView.h"
#include "Classes/Live/WNLiveActionVsView.h"
#include "Classes/Live/WNSelectButton.h"
#include "NetworkService/Model/Match.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/platform/ui/PictureTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using livetest::importMatch;
using nlohmann::json;
using ui::hScale;
using ui::wScale;

json match(int64_t id, int liveStatus) {
    json episode = livetest::episode(id, "20261214", "2000", liveStatus);
    episode["matchId"] = "m" + std::to_string(id);
    episode["gameFName"] = "足球";
    return episode;
}

json withStreams(json episode, int count) {
    for (int i = 0; i < count; ++i)
        episode["lives"].push_back({{"liveId", "L" + std::to_string(i)}, {"name", "信号" + std::to_string(i)}});
    return episode;
}

class Listener : public WNLiveActionDescViewDelegate {
public:
    explicit Listener(WNLiveActionDescView& header) : header(header) {}
    void changeSourceBtnDidClick(WNSelectButton& button) override {
        // What the header shows by the time it tells.
        heard.push_back({button.tag(), button.isSelected(), header.selectedBtnTag()});
    }
    struct Heard {
        int tag;
        bool selected;
        unsigned mark;
    };
    WNLiveActionDescView& header;
    std::vector<Heard> heard;
};

// Every source button of the header as "title:tag:enabled:selected".
std::vector<std::string> buttons(const WNLiveActionDescView& header) {
    std::vector<std::string> out;
    for (auto& b : header.allSourceButtons())
        out.push_back(b->titleForState(ui::ControlState::Normal) + ":" + std::to_string(b->tag()) + ":" +
                      (b->isEnabled() ? "on" : "off") + (b->isSelected() ? ":marked" : ""));
    return out;
}

class WNLiveActionDescViewTest : public livetest::LiveStoreTest {
protected:
    livetest::OddScreenSize screen;

    std::shared_ptr<WNLiveActionDescView> laidOut(json episode, bool fullScreen = false, double width = 600) {
        auto header = WNLiveActionDescView::descViewWithMatch(importMatch(episode), fullScreen);
        header->setFrame({0, 0, width, header->height()});
        header->layoutIfNeeded();
        return header;
    }
};

TEST_F(WNLiveActionDescViewTest, FinishedMatchOffersHighlightsAndRecording) {
    struct Case {
        int isHighlights, isRecorded;
        std::vector<std::string> buttons;
        size_t enabled;
    };
    const std::vector<Case> cases = {
        {1, 1, {"集锦:0:on:marked", "回放:1:on"}, 2},
        {0, 1, {"集锦:0:off", "回放:1:on:marked"}, 1},
        {0, 0, {"集锦:0:off", "回放:1:off"}, 0},
    };
    int64_t id = 1;
    for (const Case& c : cases) {
        json episode = match(id++, Match::kEnded);
        episode["isHighlights"] = c.isHighlights;
        episode["isRecorded"] = c.isRecorded;
        auto header = laidOut(episode);
        SCOPED_TRACE(std::to_string(c.isHighlights) + std::to_string(c.isRecorded));
        EXPECT_EQ(buttons(*header), c.buttons);
        EXPECT_EQ(header->sourceBtnArray().size(), c.enabled);
        for (auto& b : header->allSourceButtons())
            EXPECT_DOUBLE_EQ(b->layer().borderWidth(), b->isSelected() ? 0 : wScale(0.5));
        // Two buttons 50 units apart, centred at the top of the header.
        ui::Rect area = header->sourceView()->frame();
        EXPECT_NEAR(area.size.width, 2 * wScale(110) + wScale(50), 1e-9);
        EXPECT_NEAR(area.size.height, hScale(30) + hScale(36) + hScale(30), 1e-9);
        EXPECT_NEAR(area.origin.x, (600 - area.size.width) / 2, 1e-9);
        EXPECT_NEAR(header->allSourceButtons()[1]->frame().origin.x, wScale(160), 1e-9);
    }
}

// Live streams: rows of three, the first one marked; before the start the
// same buttons are there but grey, unmarked and deaf to taps.
TEST_F(WNLiveActionDescViewTest, StreamButtonsInRowsOfThree) {
    json live = withStreams(match(1, Match::kLive), 4);
    live["lives"][1]["name"] = "";
    live["lives"][2].erase("name");
    auto header = laidOut(live);
    EXPECT_EQ(buttons(*header),
              (std::vector<std::string>{"信号0:2:on:marked", "视频直播:3:on", ":4:on", "信号3:5:on"}));
    ui::Rect area = header->sourceView()->frame();
    EXPECT_NEAR(area.size.width, 3 * wScale(110) + 2 * wScale(50), 1e-9);
    EXPECT_NEAR(area.size.height, hScale(30) + 2 * (hScale(36) + hScale(30)), 1e-9);
    ui::Rect fourth = header->allSourceButtons()[3]->frame();
    EXPECT_NEAR(fourth.origin.x, 0, 1e-9);
    EXPECT_NEAR(fourth.origin.y, hScale(30) + hScale(36) + hScale(30), 1e-9);
    EXPECT_EQ(header->selectedBtnTag(), 2u);

    auto coming = laidOut(withStreams(match(2, Match::kNotStarted), 2));
    EXPECT_EQ(buttons(*coming), (std::vector<std::string>{"信号0:0:off", "信号1:0:off"}));
    EXPECT_TRUE(coming->sourceBtnArray().empty());
    auto window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    window->addSubview(coming);
    window->makeKeyAndVisible();
    auto listener = std::make_shared<Listener>(*coming);
    coming->setDelegate(listener);
    ui::TouchSimulator touches(window);
    ui::Rect first = coming->allSourceButtons()[0]->convertRectTo(coming->allSourceButtons()[0]->bounds(), nullptr);
    touches.tap({first.origin.x + 10, first.origin.y + 10});
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_FALSE(coming->allSourceButtons()[0]->isSelected());

    // Without streams the area is only the space under a row.
    auto bare = laidOut(match(3, Match::kLive));
    EXPECT_NEAR(bare->sourceView()->frame().size.height, hScale(30), 1e-9);
    EXPECT_NEAR(bare->sourceView()->frame().size.width, 0, 1e-9);
}

// In full screen two buttons stand at the ends of a 478-unit span; other
// counts keep 91 units between buttons.
TEST_F(WNLiveActionDescViewTest, FullScreenGaps) {
    struct Case {
        int liveStatus, streams;
        double width;
    };
    const std::vector<Case> cases = {
        {Match::kEnded, 0, wScale(478)},
        {Match::kLive, 2, wScale(478)},
        {Match::kLive, 1, wScale(110)},
        {Match::kLive, 3, 3 * wScale(110) + 2 * wScale(91)},
    };
    int64_t id = 1;
    for (const Case& c : cases) {
        auto header = laidOut(withStreams(match(id++, c.liveStatus), c.streams), true, 1280);
        SCOPED_TRACE(std::to_string(c.liveStatus) + "/" + std::to_string(c.streams));
        EXPECT_NEAR(header->sourceView()->frame().size.width, c.width, 1e-9);
        EXPECT_NEAR(header->sourceView()->frame().size.height, hScale(24) + hScale(36) + hScale(30), 1e-9);
        auto& last = header->allSourceButtons().back();
        EXPECT_NEAR(last->frame().origin.x + last->frame().size.width, c.width, 1e-9);
    }
}

// A tap on the marked button is nothing; a tap on another moves the
// border-less mark to it before the delegate hears of it.
TEST_F(WNLiveActionDescViewTest, TapMovesTheMarkThenTells) {
    auto header = laidOut(withStreams(match(1, Match::kLive), 3));
    auto listener = std::make_shared<Listener>(*header);
    header->setDelegate(listener);
    auto window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    window->addSubview(header);
    window->makeKeyAndVisible();
    ui::TouchSimulator touches(window);
    auto tapButton = [&](size_t index) {
        auto& b = header->allSourceButtons()[index];
        ui::Rect r = b->convertRectTo(b->bounds(), nullptr);
        touches.tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    };
    tapButton(0);
    EXPECT_TRUE(listener->heard.empty());
    tapButton(2);
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].tag, 4);
    EXPECT_TRUE(listener->heard[0].selected);
    EXPECT_EQ(listener->heard[0].mark, 4u);
    EXPECT_EQ(buttons(*header), (std::vector<std::string>{"信号0:2:on", "信号1:3:on", "信号2:4:on:marked"}));
    EXPECT_DOUBLE_EQ(header->allSourceButtons()[0]->layer().borderWidth(), wScale(0.5));
    EXPECT_DOUBLE_EQ(header->allSourceButtons()[2]->layer().borderWidth(), 0);

    listener.reset();  // no delegate: the mark still moves
    tapButton(1);
    EXPECT_EQ(header->selectedBtnTag(), 3u);
}

TEST_F(WNLiveActionDescViewTest, MarksWhatThePlayerPlays) {
    json ended = match(1, Match::kEnded);
    ended.update({{"isHighlights", 1}, {"isRecorded", 1}, {"vid", "V1"}, {"recordedId", "R1"}});
    auto header = laidOut(ended);
    header->setCurrentPlayerId(std::nullopt);
    EXPECT_EQ(header->currentPlayerId(), std::nullopt);
    EXPECT_EQ(header->selectedBtnTag(), 0u);
    header->setCurrentPlayerId("R1");
    EXPECT_EQ(buttons(*header), (std::vector<std::string>{"集锦:0:on", "回放:1:on:marked"}));
    header->setCurrentPlayerId("elsewhere");
    EXPECT_EQ(header->selectedBtnTag(), 1u);
    EXPECT_EQ(header->currentPlayerId(), "elsewhere");
    header->setCurrentPlayerId("V1");
    EXPECT_EQ(header->selectedBtnTag(), 0u);

    auto live = laidOut(withStreams(match(2, Match::kLiveAgain), 3));
    live->setCurrentPlayerId("L2");
    EXPECT_EQ(live->selectedBtnTag(), 4u);
    live->setCurrentPlayerId("");
    EXPECT_EQ(live->selectedBtnTag(), 4u);
    EXPECT_TRUE(live->allSourceButtons()[2]->isSelected());
}

// The left side shows the left team's share: the away team's for "NBA".
TEST_F(WNLiveActionDescViewTest, SupportRateFollowsTheSides) {
    json nba = match(1, Match::kLive);
    nba["cName"] = "nba";
    auto header = laidOut(nba);
    header->showRateWithHomePercent(0.7);
    EXPECT_EQ(header->vsView()->leftRateLabel()->text(), "30%");
    EXPECT_EQ(header->vsView()->rightRateLabel()->text(), "70%");
    header->showRateWithVotes(71, 29);
    EXPECT_EQ(header->vsView()->leftRateLabel()->text(), "29%");
    EXPECT_EQ(header->vsView()->rightRateLabel()->text(), "71%");

    auto home = laidOut(match(2, Match::kLive));
    home->showRateWithVotes(29, 71);
    EXPECT_EQ(home->vsView()->leftRateLabel()->text(), "29%");
    home->showRateWithHomePercent(0.7);
    EXPECT_EQ(home->vsView()->leftRateLabel()->text(), "70%");
}

// What stands under the buttons, and the height that adds up to.
TEST_F(WNLiveActionDescViewTest, BlocksUnderTheButtonsAndTheTotalHeight) {
    double vs = WNLiveActionVsView::liveActionVsViewHeight();
    double row = WNLiveActionHeaderFooterView::heightForHeaderFooter();
    struct Case {
        std::string name;
        int liveStatus;
        bool isVs;
        std::string sport;
        bool rowShown;
    };
    const std::vector<Case> cases = {
        {"started football", Match::kLive, true, "足球", true},
        {"ended football", Match::kEnded, true, "足球", true},
        {"basketball", Match::kLive, true, "篮球", false},
        {"not started", Match::kNotStarted, true, "足球", false},
        {"programme", Match::kLive, false, "足球", false},
    };
    int64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json episode = match(id++, c.liveStatus);
        episode["isVs"] = c.isVs;
        episode["gameFName"] = c.sport;
        auto header = laidOut(episode);
        double source = header->sourceView()->frame().size.height;
        EXPECT_EQ(header->isHeaderRowShown(), c.rowShown);
        EXPECT_EQ(header->headerView()->isHidden(), !c.rowShown);
        EXPECT_EQ(header->vsView()->isHidden(), !c.isVs);
        EXPECT_EQ(header->descView()->isHidden(), c.isVs);
        double expected = source + (c.isVs ? vs : 0) + (c.rowShown ? row : 0);
        EXPECT_NEAR(header->height(), expected, 1e-9);
        EXPECT_NEAR(header->vsView()->frame().origin.y, source, 1e-9);
        EXPECT_NEAR(header->headerView()->frame().origin.y, source + (c.isVs ? vs : 0), 1e-9);
        EXPECT_NEAR(header->headerView()->frame().size.height, c.rowShown ? row : 0, 1e-9);
        if (c.rowShown) {
            EXPECT_EQ(header->headerView()->titleLabel()->text(), "上半场");
        }
    }

    // The versus block keeps 155 units off each side in full screen.
    auto full = laidOut(match(9, Match::kLive), true, 1280);
    EXPECT_NEAR(full->vsView()->frame().origin.x, wScale(155), 1e-9);
    EXPECT_NEAR(full->vsView()->frame().size.width, 1280 - 2 * wScale(155), 1e-9);
}

TEST_F(WNLiveActionDescViewTest, DescriptionOfAMatchWithoutSides) {
    json episode = match(1, Match::kLive);
    episode["isVs"] = false;
    episode["desc"] =
        std::string(60, 'x') + " 一场没有对阵双方的节目，介绍文字足够长，会在描述区域里折成好几行显示出来。";
    auto header = laidOut(episode);
    ASSERT_TRUE(header->descLabel());
    double source = header->sourceView()->frame().size.height;
    ui::Rect line = header->descLine()->frame(), label = header->descLabel()->frame();
    EXPECT_NEAR(line.size.width, wScale(550), 1e-9);
    EXPECT_NEAR(line.size.height, hScale(0.5), 1e-9);
    EXPECT_NEAR(line.origin.x, (600 - wScale(550)) / 2, 1e-9);
    EXPECT_NEAR(label.origin.y, hScale(0.5) + hScale(19), 1e-9);
    EXPECT_NEAR(label.size.width, wScale(518), 1e-9);
    EXPECT_GT(label.size.height, 2 * 14);  // wraps onto several lines
    EXPECT_NEAR(header->descView()->frame().size.height, hScale(0.5) + hScale(19) + label.size.height, 1e-9);
    EXPECT_NEAR(header->height(), source + header->descView()->frame().size.height, 1e-9);
    // The lines stand 8 points apart.
    double plain =
        WNPasteLabel::suitSizeWithContent(header->descLabel()->text(), wScale(518), ui::Font::systemFont(14)).height;
    EXPECT_GT(label.size.height, plain + 8 - 1e-9);

    json bare = match(2, Match::kLive);
    bare["isVs"] = false;
    auto plainHeader = laidOut(bare);
    EXPECT_FALSE(plainHeader->descLabel());
    EXPECT_NEAR(plainHeader->height(), plainHeader->sourceView()->frame().size.height, 1e-9);
}

// The drawn header: the marked button in the accent colour, the others
// white inside their grey border. PIL reads the pixels.
TEST_F(WNLiveActionDescViewTest, DrawnMarkIsTheAccentColour) {
    auto header = laidOut(withStreams(match(1, Match::kLive), 2));
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "header.png", ui::ViewRenderer::imageOfView(*header, {.opaque = true})->pngData());
    std::string points;
    for (auto& b : header->allSourceButtons()) {
        ui::Rect r = b->convertRectTo(b->bounds(), header.get());
        points += std::to_string(static_cast<int>(r.origin.x + 4)) + "," +
                  std::to_string(static_cast<int>(r.origin.y + r.size.height / 2)) + " ";
    }
    testsupport::writeFile(dir / "points", points);
    std::string out = ui::runPython(R"(
import sys
from PIL import Image
d = sys.argv[1]
page = Image.open(d + '/header.png').convert('RGB')
for point in open(d + '/points').read().split():
    x, y = map(int, point.split(','))
    print(page.getpixel((x, y)))
)",
                                    dir.path());
    EXPECT_EQ(out, "(0, 218, 221)\n(255, 255, 255)\n");
}

}  // namespace
