#include <gtest/gtest.h>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNHallAgainstCell.h"
#include "Classes/Live/WNMatchButton.h"
#include "Classes/Live/WNMatchTeamItem.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/Match.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/UserNotifications.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using nlohmann::json;
using ui::ControlState::Normal;

std::string imageName(const ui::Button& button) {
    auto image = button.imageForState(Normal);
    return image ? image->name() : "";
}

json versus(int64_t id, int liveStatus, const std::string& cName, const std::string& homeScore,
            const std::string& awayScore) {
    return {{"id", id},
            {"liveStatus", liveStatus},
            {"cName", cName},
            {"isVs", true},
            {"matchTime", "20160215193000"},
            {"competitors",
             {{{"teamId", 1}, {"teamName", "主"}, {"isHome", true}, {"score", homeScore}},
              {{"teamId", 2}, {"teamName", "客"}, {"isHome", false}, {"score", awayScore}}}}};
}

class HallCellsTest : public livetest::LiveStoreTest {};

// The button's title, image and colours for each state of its episode.
TEST_F(HallCellsTest, MatchButtonReadsTheEpisodeState) {
    struct Case {
        int liveStatus, isHighlights, isRecorded;
        bool isSubscribe;
        std::string title, image;
        bool selected;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, false, "预约", "livehall_ic_order", false}, {0, 0, 0, true, "已预约", "", true},
        {1, 0, 0, false, "直播", "live_ic_live", false},      {3, 1, 1, false, "直播", "live_ic_live", false},
        {2, 1, 1, false, "集锦", "live_ic_live", false},      {2, 0, 1, false, "回放", "live_ic_live", false},
        {2, 0, 0, false, "结束", "live_ic_end", false},
    };
    int64_t id = 1;
    for (const Case& c : cases) {
        auto match = livetest::importMatch({{"id", id++},
                                            {"liveStatus", c.liveStatus},
                                            {"isHighlights", c.isHighlights},
                                            {"isRecorded", c.isRecorded},
                                            {"isSubscribe", c.isSubscribe}});
        auto button = ui::make<WNMatchButton>();
        button->setMatch(match);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(button->titleForState(Normal), c.title);
        if (!c.image.empty()) {
            EXPECT_EQ(imageName(*button), c.image);
        }
        EXPECT_EQ(button->isSelected(), c.selected);
        bool live = c.liveStatus == 1 || c.liveStatus == 3;
        EXPECT_EQ(button->backgroundColor(), WNUtitiesMethod::colorWithHexColorString(live ? "#45a0e5" : "#ffffff"));
    }
}

// Touching a coming episode's button reserves it: the look follows the
// stored flag, and two reminders are set when the start is more than ten
// minutes away; touching again cancels it with its reminders only.
TEST_F(HallCellsTest, ReservationToggleSetsAndCancelsTheReminders) {
    auto start = foundation::Date::now().addingTimeInterval(2 * 3600 + 30);
    std::string startText = NSDatePXCalendar::pxc_dateStringWithFormat(start, "yyyyMMddHHmmss");
    auto match =
        livetest::importMatch({{"id", 77}, {"liveStatus", 0}, {"matchName", "皇马VS巴萨"}, {"matchTime", startText}});
    WNUtitiesMethod::addMatchLocalNotification("78", startText, "别的比赛", 0);
    auto button = ui::make<WNMatchButton>();
    button->setMatch(match);
    auto& center = ui::UserNotifications::shared();

    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(button->titleForState(Normal), "已预约");
    ASSERT_TRUE(livetest::runUntil([&] { return center.scheduledLocalNotifications().size() == 3; }));
    std::vector<double> fireTimes;
    for (auto& reminder : center.scheduledLocalNotifications())
        if (reminder.userInfo["kLocalNotifyMatchID"] == "77") fireTimes.push_back(reminder.fireDate.secondsSince1970);
    std::sort(fireTimes.begin(), fireTimes.end());
    auto startDate = *WNUtitiesMethod::dateFromString(startText, "yyyyMMddHHmmss");
    EXPECT_EQ(fireTimes, (std::vector<double>{startDate.secondsSince1970 - 600, startDate.secondsSince1970}));
    EXPECT_EQ(livetest::sqlite("SELECT isSubscribe FROM Match WHERE programId = 77"), "1\n");

    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(button->titleForState(Normal), "预约");
    ASSERT_TRUE(livetest::runUntil([&] { return center.scheduledLocalNotifications().size() == 1; }));
    EXPECT_EQ(center.scheduledLocalNotifications()[0].userInfo["kLocalNotifyMatchID"], "78");
}

// A reservation nine minutes ahead gets only the start reminder; a started
// episode none.
TEST_F(HallCellsTest, RemindersDependOnTheTimeLeft) {
    auto& center = ui::UserNotifications::shared();
    for (auto [seconds, reminders] : {std::pair{540.0, 1u}, std::pair{-60.0, 0u}, std::pair{601.0, 2u}}) {
        center.resetForTesting();
        std::string start = NSDatePXCalendar::pxc_dateStringWithFormat(
            foundation::Date::now().addingTimeInterval(seconds), "yyyyMMddHHmmss");
        auto match = livetest::importMatch({{"id", 5}, {"matchTime", start}, {"cName", "英超"}});
        WNUtitiesMethod::addMatchLocalNotification(*match);
        EXPECT_EQ(center.scheduledLocalNotifications().size(), reminders) << seconds;
    }
    EXPECT_EQ(center.scheduledLocalNotifications()[0].alertBody, "您预约的英超将于10分钟之后开始，千万不要错过！");
}

// The versus row: "VS" before the start, the score after, the away team on
// the left for the NBA; the badge only while live.
TEST_F(HallCellsTest, VersusCellShowsTeamsScoreAndBadge) {
    struct Case {
        int liveStatus;
        std::string cName, left, right, score;
        bool badge;
    };
    const std::vector<Case> cases = {
        {0, "英超", "主", "客", "VS", false},
        {1, "英超", "主", "客", "2 - 1", true},
        {3, "NBA", "客", "主", "1 - 2", true},
        {2, "nba", "客", "主", "1 - 2", false},
    };
    WNHallAgainstCell cell(ui::TableViewCellStyle::Default, WNHallAgainstCell::kReuseIdentifier);
    int64_t id = 10;
    for (const Case& c : cases) {
        cell.setMatch(livetest::importMatch(versus(id++, c.liveStatus, c.cName, "2", "1")));
        SCOPED_TRACE(c.cName + std::to_string(c.liveStatus));
        EXPECT_EQ(cell.leftTeamLabel()->text(), c.left);
        EXPECT_EQ(cell.rightTeamLabel()->text(), c.right);
        EXPECT_EQ(cell.scoreLable()->text(), c.score);
        EXPECT_EQ(cell.livingLabel()->isHidden(), !c.badge);
        EXPECT_EQ(cell.timeLabel()->text(), "19:30");
        EXPECT_EQ(cell.titleLabel()->text(), c.cName);
    }
    // A score with its shoot-out shows the goals before it.
    cell.setMatch(livetest::importMatch(versus(id++, 2, "英超", "1(5)", "1(4)")));
    EXPECT_EQ(cell.scoreLable()->text(), "1 - 1");
    // A score text counts by the integer it starts with; one that cannot
    // be a count is a missing one.
    cell.setMatch(livetest::importMatch(versus(id++, 2, "英超", "1e3", "0x10")));
    EXPECT_EQ(cell.scoreLable()->text(), "1 - 0");
    cell.setMatch(livetest::importMatch(versus(id, 2, "英超", "-7", "1000000000000")));
    EXPECT_EQ(cell.scoreLable()->text(), "0 - 0");
}

// A team item shows the team's name in the bottom 20 points over the whole
// width and leaves the rest above it to the logo; a team without a logo
// address shows no picture.
TEST_F(HallCellsTest, TeamItemPutsTheLogoAboveTheName) {
    auto match = livetest::importMatch(versus(30, 0, "英超", "0", "0"));
    auto item = ui::make<WNMatchTeamItem>(ui::Rect{0, 0, 80, 90});
    item->setTeam(match->matchTeams().front());
    item->layoutSubviews();
    EXPECT_EQ(item->currentTitle(), "主");
    EXPECT_EQ(item->currentTitleColor(), ui::Color::lightGrayColor());
    EXPECT_EQ(item->titleLabel()->textAlignment(), ui::TextAlignment::Center);
    EXPECT_EQ(item->titleLabel()->frame(), (ui::Rect{0, 70, 80, 20}));
    EXPECT_EQ(item->imageView()->frame(), (ui::Rect{0, 0, 80, 70}));
    EXPECT_EQ(item->currentImage(), nullptr);

    item->setTeam(match->matchTeams().back());
    EXPECT_EQ(item->currentTitle(), "客");
}

// Focus: a started episode's button is selected and cannot be pressed
// again; a coming episode's button stays the reservation switch.
TEST_F(HallCellsTest, FocusedCellWearsTheBorderAndLocksAStartedButton) {
    WNHallMatchCell cell(ui::TableViewCellStyle::Default, WNHallMatchCell::kReuseIdentifier);
    auto ended = livetest::importMatch({{"id", 1}, {"liveStatus", 2}, {"showName", ""}, {"cName", "英超"}});
    cell.setMatch(ended);
    EXPECT_EQ(cell.titleLabel()->text(), "");
    cell.updateCellState(true);
    EXPECT_TRUE(cell.playButton()->isSelected());
    EXPECT_FALSE(cell.playButton()->isUserInteractionEnabled());
    EXPECT_EQ(cell.matchView()->layer().borderWidth(), 2);
    EXPECT_EQ(cell.matchView()->layer().borderColor(), WNUtitiesMethod::colorWithHexColorString("#00dadd"));
    cell.updateCellState(false);
    EXPECT_FALSE(cell.playButton()->isSelected());
    EXPECT_TRUE(cell.playButton()->isUserInteractionEnabled());
    EXPECT_EQ(cell.matchView()->layer().borderWidth(), 0.5);

    auto reserved = livetest::importMatch({{"id", 2}, {"liveStatus", 0}, {"isSubscribe", true}});
    cell.setMatch(reserved);
    cell.updateCellState(true);
    EXPECT_TRUE(cell.playButton()->isSelected());
    EXPECT_TRUE(cell.playButton()->isUserInteractionEnabled());
    cell.updateCellState(false);
    EXPECT_TRUE(cell.playButton()->isSelected());
}

}  // namespace
