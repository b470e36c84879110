#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNActionCell.h"
#include "NetworkService/Model/Action.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/platform/ui/PictureTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;
using ui::hScale;
using ui::wScale;

constexpr double kCellWidth = 800;

Action action(const json& record) {
    auto parsed = Action::fromJson(record);
    EXPECT_TRUE(parsed);
    return parsed.value_or(Action{});
}

json substitution() {
    return {{"type", "换人"},
            {"playerName", "下场的人"},
            {"content", {{"up", {{"playerName", "上场的人"}}}}},
            {"passedTime", 2712},
            {"tid", 11}};
}

ui::Color hex(const char* text) { return WNUtitiesMethod::colorWithHexColorString(text); }

std::string iconName(const WNActionCell& cell) {
    auto image = cell.iconView()->image();
    return image ? image->name() : "";
}

class WNActionCellTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }

    std::shared_ptr<WNActionCell> show(const Action& event, bool isLeft, std::shared_ptr<WNActionCell> cell = nullptr) {
        if (!cell) cell = ui::make<WNActionCell>(ui::TableViewCellStyle::Default, "action.cell");
        cell->setFrame({0, 0, kCellWidth, hScale(55)});
        cell->refreshCellWithAction(event, isLeft);
        cell->updateConstraints();
        cell->layoutIfNeeded();
        return cell;
    }

    livetest::OddScreenSize screen;
};

TEST_F(WNActionCellTest, EventRecordFromTheEventList) {
    Action event = action(substitution());
    EXPECT_EQ(event.type, "换人");
    EXPECT_EQ(event.playerName, "下场的人");
    EXPECT_EQ(event.upPlayerName, "上场的人");
    EXPECT_DOUBLE_EQ(event.passedTime, 2712);
    EXPECT_EQ(event.teamId, 11);
    EXPECT_FALSE(Action::fromJson(json::array()));
    Action bare = action({{"type", "进球"}, {"content", "not an object"}, {"tid", "12"}});
    EXPECT_EQ(bare.upPlayerName, std::nullopt);
    EXPECT_EQ(bare.teamId, 12);
}

// What each kind of event shows: names, their colours, the icon and the dot.
TEST_F(WNActionCellTest, KindsOfEvents) {
    struct Case {
        json record;
        bool left;
        std::string upName, upColor, name, icon, dot;
    };
    const std::vector<Case> cases = {
        {substitution(), true, "上场的人", "74cdb7", "下场的人", "image_substitution", "74cdb7"},
        {{{"type", "进球"}, {"playerName", "射手"}, {"passedTime", 61}},
         false,
         "射手",
         "696969",
         "",
         "image_goal",
         "949494"},
        {{{"type", "红牌"}, {"playerName", "后卫"}}, true, "后卫", "696969", "", "image_red_card", "ff7575"},
        {{{"type", "黄牌"}, {"playerName", "中场"}}, false, "中场", "696969", "", "image_yellow_card", "ffd200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.dump());
        auto cell = show(action(c.record), c.left);
        EXPECT_EQ(cell->upNameLabel()->text(), c.upName);
        EXPECT_EQ(cell->upNameLabel()->textColor(), hex(c.upColor.c_str()));
        EXPECT_EQ(cell->nameLabel()->text(), c.name);
        EXPECT_EQ(cell->nameLabel()->textColor(), hex("ff7575"));
        EXPECT_EQ(iconName(*cell), c.icon);
        EXPECT_EQ(cell->centerRound()->backgroundColor(), hex(c.dot.c_str()));
        auto alignment = c.left ? ui::TextAlignment::Right : ui::TextAlignment::Left;
        EXPECT_EQ(cell->upNameLabel()->textAlignment(), alignment);
        EXPECT_EQ(cell->nameLabel()->textAlignment(), alignment);
    }
    EXPECT_EQ(show(action(substitution()), true)->timeLabel()->text(), "45'12\"");
    EXPECT_EQ(show(action({{"passedTime", 5.9}}), true)->timeLabel()->text(), "00'05\"");

    // A kind the line does not draw leaves no trace of the event before.
    auto reused = show(action({{"type", "红牌"}}), true);
    show(action({{"type", "点球"}, {"playerName", "某人"}}), true, reused);
    EXPECT_EQ(iconName(*reused), "");
    EXPECT_TRUE(reused->centerRound()->backgroundColor().isClear());
    EXPECT_EQ(reused->upNameLabel()->text(), "某人");
}

// From the dot outwards: tick, time, icon, names; the right side mirrors
// the left, and a reused cell follows the side of its new event.
TEST_F(WNActionCellTest, PartsStandOutwardsFromTheDot) {
    auto cell = show(action(substitution()), true);
    double centreY = hScale(55) / 2, dot = wScale(5);
    ui::Rect round = cell->centerRound()->frame();
    EXPECT_NEAR(round.origin.x, kCellWidth / 2 - dot / 2, 1e-9);
    EXPECT_NEAR(round.origin.y, centreY - dot / 2, 1e-9);
    EXPECT_NEAR(round.size.width, dot, 1e-9);
    ui::Rect up = cell->upLine()->frame(), down = cell->downLine()->frame();
    EXPECT_NEAR(up.origin.y + up.size.height, round.origin.y, 1e-9);
    EXPECT_NEAR(up.size.height, hScale(25), 1e-9);
    EXPECT_NEAR(up.size.width, wScale(1), 1e-9);
    EXPECT_NEAR(down.origin.y, round.origin.y + dot, 1e-9);
    EXPECT_NEAR(up.origin.x + up.size.width / 2, kCellWidth / 2, 1e-9);
    // The lines of 55-unit rows reach those of the neighbours: no gap.
    EXPECT_LE(up.origin.y, 0);
    EXPECT_GE(down.origin.y + down.size.height, hScale(55));

    auto checkSide = [&](bool left) {
        SCOPED_TRACE(left ? "left" : "right");
        // Distances from the dot's edge, measured outwards.
        double edge = left ? round.origin.x : round.origin.x + dot;
        auto outer = [&](const ui::Rect& r) { return left ? edge - r.origin.x : r.origin.x + r.size.width - edge; };
        auto inner = [&](const ui::Rect& r) { return left ? edge - (r.origin.x + r.size.width) : r.origin.x - edge; };
        ui::Rect tick = cell->separator()->frame(), time = cell->timeLabel()->frame(), icon = cell->iconView()->frame();
        ui::Rect upName = cell->upNameLabel()->frame(), name = cell->nameLabel()->frame();
        EXPECT_NEAR(inner(tick), 0, 1e-9);
        EXPECT_NEAR(outer(tick), wScale(40), 1e-9);
        EXPECT_NEAR(tick.origin.y + tick.size.height / 2, centreY, 1e-9);
        EXPECT_NEAR(inner(time), wScale(40) + wScale(11), 1e-9);
        EXPECT_NEAR(inner(icon), outer(time) + wScale(11), 1e-9);
        EXPECT_NEAR(icon.origin.y + icon.size.height / 2, centreY, 1e-9);
        EXPECT_NEAR(inner(name), outer(icon) + wScale(11), 1e-9);
        EXPECT_NEAR(inner(upName), inner(name), 1e-9);
        EXPECT_NEAR(upName.origin.y + upName.size.height / 2, centreY, 1e-9);
        EXPECT_NEAR(name.origin.y, upName.origin.y + upName.size.height + wScale(5), 1e-9);
        EXPECT_EQ(name.size, cell->nameSize());
        EXPECT_EQ(upName.size, cell->nameSize());
    };
    checkSide(true);
    show(action({{"type", "进球"}, {"playerName", "射手"}, {"passedTime", 600}}), false, cell);
    checkSide(false);
}

TEST_F(WNActionCellTest, LongNamesAreCutToTheNameWidth) {
    auto cell = show(action({{"type", "进球"}, {"playerName", "一个非常非常非常非常非常长的球员名字"}}), true);
    EXPECT_DOUBLE_EQ(cell->upNameLabel()->frame().size.width, cell->nameSize().width);
    std::string shown = cell->upNameLabel()->displayedText();
    EXPECT_NE(shown.find("…"), std::string::npos) << shown;
}

// The drawn row: the red card's dot on the grey line. PIL reads the pixels.
TEST_F(WNActionCellTest, DrawnRowShowsTheDotOnTheLine) {
    auto cell = show(action({{"type", "红牌"}, {"playerName", "后卫"}}), true);
    cell->setBackgroundColor(ui::Color::whiteColor());
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "row.png",
                           ui::ViewRenderer::imageOfView(*cell, {.scale = 4, .opaque = true})->pngData());
    ui::Rect round = cell->centerRound()->frame(), up = cell->upLine()->frame();
    auto at = [](double x, double y) {
        return "(" + std::to_string(static_cast<int>(x * 4)) + ", " + std::to_string(static_cast<int>(y * 4)) + ")";
    };
    testsupport::writeFile(dir / "points",
                           at(round.origin.x + round.size.width / 2, round.origin.y + round.size.height / 2) + ";" +
                               at(up.origin.x + up.size.width / 2, up.origin.y + 5));
    std::string out = ui::runPython(R"(
import sys
from PIL import Image
d = sys.argv[1]
row = Image.open(d + '/row.png').convert('RGB')
for point in open(d + '/points').read().split(';'):
    print(row.getpixel(eval(point)))
)",
                                    dir.path());
    EXPECT_EQ(out, "(255, 117, 117)\n(238, 238, 238)\n");
}

}  // namespace
