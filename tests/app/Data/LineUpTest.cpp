// The line-up pitch's formations and markers, and the line-up page against
// the demo service's line-ups of match 60201; the basketball page and the
// team switch.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "Classes/Data/Squads/WNFootballCell.h"
#include "Classes/Data/Squads/WNFootballSquadsButtonView.h"
#include "Classes/Data/Squads/WNFootballSquadsView.h"
#include "Classes/Data/Squads/WNFootballTable.h"
#include "Classes/Data/Squads/WNSquadsPlayer.h"
#include "Classes/Data/WNSquadsBasketballViewController.h"
#include "Classes/Data/WNSquadsFootballViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/API/WNSquadsAPI.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Player.h"
#include "NetworkService/Model/Squads.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/app/Live/MatchPageTestSupport.h"
#include "tests/support/FreePort.h"

namespace {

using nlohmann::json;
using ui::hScale;
using ui::wScale;

// The design's spots of markers 2-11: "x bN" (bottom edge N h over the
// pitch's bottom) or "x tN", "x tN+h", "x tN+2h" (top edge N h, plus marker
// heights, under its top).
const std::pair<const char*, const char*> kFormations[] = {
    {"343", "208 b48|113.5 b48|19 b48|208 t83+h|163.5 t168|63.5 t168|19 t83+h|208 t52|113.5 t52|19 t52"},
    {"352", "208 b48|113.5 b48|19 b48|208 t121|163 b120|113.5 t99|64 b120|19 t121|163 t36|64 t36"},
    {"433", "208 b72|163 b43|64 b43|19 b72|181 t132|113.5 t132|46 t132|208 t50|113.5 t50|19 t50"},
    {"442", "208 b72|163 b39|64 b39|19 b72|208 t122|163 t168|64 t168|19 t122|172 t54|55 t54"},
    {"451", "208 b72|163 b39|64 b39|19 b72|208 t114|163 t168|113.5 t114|64 t168|19 t114|113.5 t36"},
    {"523", "208 b92|178 b52|113.5 b52|49 b52|19 b92|163 t117|64 t117|208 t48|113.5 t48|19 t48"},
    {"532", "219 b92|178 b52|113.5 b52|49 b52|8 b92|208 t113|113.5 t113|19 t113|163 t47|64 t47"},
    {"541", "219 b87|179 b46|113.5 b46|48 b46|8 b87|19 t113|163 t157|64 t157|208 t113|113.5 t33"},
    {"3412", "208.5 b49|113.5 b49|18.5 b49|208 t123|163 b116|64 b116|19 t123|113.5 t75|163 t37|64 t37"},
    {"4123", "208 b73|163 b44|64 b44|19 b73|113.5 t176|173 t111|54 t111|208 t48|113.5 t48|19 t48"},
    {"4132", "208 b72|163 b43|64 b43|19 b72|113.5 b107|208 t111|113.5 t111|19 t111|173 t48|54 t48"},
    {"4141", "208 b72|163 b43|64 b43|19 b72|113.5 b111|208 t81|163 t111|64 t111|19 t81|113.5 t24"},
    {"4222", "208 b72|161 b44|66 b44|19 b72|173 t78+2h|54 t78+2h|173 t52+h|54 t52+h|173 t26|54 t26"},
    {"4231", "208 b72|161 b44|66 b44|19 b72|173 t158|54 t158|208 t90|113.5 t90|19 t90|113.5 t24"},
    {"4312", "208 b72|163 b43|64 b43|19 b72|208 t132|113.5 t132|19 t132|113.5 t79|173 t24|54 t24"},
    {"4321", "208 b72|161 b44|66 b44|19 b72|181 t94+h|113.5 t94+h|46 t94+h|173 t82|54 t82|113.5 t25"},
    {"4411", "208 b72.5|163 b40|64 b40|19 b72.5|208 t121|163 t167|64 t167|19 t121|113.5 t39+h|113.5 t23"},
};

ui::Point expectedSpot(const std::string& spot) {
    std::istringstream in(spot);
    double x;
    std::string y;
    in >> x >> y;
    double playerHeight = wScale(2) + 51;
    double n = std::stod(y.substr(1));
    if (y[0] == 'b') return {wScale(x), hScale(359) - playerHeight - hScale(n)};
    int heights = y.find("+2h") != std::string::npos ? 2 : y.find("+h") != std::string::npos ? 1 : 0;
    return {wScale(x), hScale(n) + heights * playerHeight};
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    return parts;
}

std::shared_ptr<WNFootballSquadsView> pitch() {
    return ui::make<WNFootballSquadsView>(ui::Rect{0, 0, wScale(254), hScale(359)});
}

class LineUpTest : public livetest::DemoServiceStoreTest {
protected:
    void TearDown() override {
        for (const char* entity : {Squads::kEntityName, Player::kEntityName})
            livetest::context().deleteAllMatching(entity, coredata::Predicate::constant(true));
        DemoServiceStoreTest::TearDown();
    }
    std::shared_ptr<Player> player(const std::string& name, const std::string& position = "") {
        auto row = livetest::context().insertNew<Player>(Player::kEntityName);
        row->setValue("name", name);
        if (!position.empty()) row->setValue("position", position);
        return row;
    }
    // Match 60201 with its two clubs in this display order.
    std::shared_ptr<Match> match(int64_t first, int64_t second) {
        json competitors = json::array();
        for (int64_t id : {first, second}) competitors.push_back({{"teamId", id}, {"teamName", std::to_string(id)}});
        return livetest::importMatch({{"id", 9201}, {"matchId", "60201"}, {"competitors", competitors}});
    }
    // The page shown and its first answer in.
    std::shared_ptr<WNSquadsFootballViewController> open(const std::shared_ptr<Match>& shown) {
        auto page = std::make_shared<WNSquadsFootballViewController>();
        page->view()->setFrame({0, 0, 1024, 600});
        page->setMatch(shown);
        page->beginAppearanceTransition(true, false);
        page->endAppearanceTransition();
        // Either answer shows the pitches again.
        EXPECT_TRUE(livetest::runUntil([&] { return !page->leftView()->isHidden(); }));
        return page;
    }
};

TEST_F(LineUpTest, EveryFormationPlacesItsMarkersWhereTheDesignSays) {
    auto view = pitch();
    for (const auto& [key, spots] : kFormations) {
        SCOPED_TRACE(key);
        view->loadFormationWithString(std::string(key));
        EXPECT_EQ(view->formationKey(), key);
        auto expected = split(spots);
        ASSERT_EQ(expected.size(), 10u);
        for (size_t marker = 0; marker < 10; ++marker) {
            ui::Point spot = expectedSpot(expected[marker]);
            EXPECT_NEAR(view->players()[marker + 1]->frame().origin.x, spot.x, 1e-9) << "marker " << marker + 2;
            EXPECT_NEAR(view->players()[marker + 1]->frame().origin.y, spot.y, 1e-9) << "marker " << marker + 2;
        }
        // The goalkeeper never moves: centred, 4 h over the bottom.
        ui::Rect keeper = view->players()[0]->frame();
        EXPECT_NEAR(keeper.origin.x, wScale(113.5), 1e-9);
        EXPECT_NEAR(keeper.maxY(), hScale(359) - hScale(4), 1e-9);
    }
}

TEST_F(LineUpTest, FormationTextChoosesTheLayoutByItsDigits) {
    struct Case {
        std::optional<std::string> text;
        std::string key, shown;
    } cases[] = {
        {"4-2-3-1", "4231", "4-2-3-1"}, {"4231", "4231", "4231"},          {"442", "442", "4-4-2"},
        {"4-4-2", "442", "4-4-2"},      {"4 - 3 - 3", "433", "4 - 3 - 3"}, {"4-6-0", "442", "4-4-2"},
        {"3-3-3-1", "442", "4-4-2"},    {"4-1-2-1-2", "442", "4-4-2"},     {"", "442", "4-4-2"},
        {std::nullopt, "442", "4-4-2"},
    };
    auto view = pitch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("nil"));
        view->loadFormationWithString(c.text);
        EXPECT_EQ(view->formationKey(), c.key);
        EXPECT_EQ(view->formationLabel()->text(), c.shown);
    }
}

TEST_F(LineUpTest, PlayersFillMarkersInOrderAndTheRestAreCleared) {
    auto view = pitch();
    std::vector<std::shared_ptr<Player>> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back(player("P" + std::to_string(i)));
    view->loadFormationPlayer(twelve);
    EXPECT_EQ(view->players()[10]->nameLabel()->text(), "P11");
    view->loadFormationPlayer({twelve.begin(), twelve.begin() + 4});
    EXPECT_EQ(view->players()[3]->nameLabel()->text(), "P4");
    for (size_t i = 4; i < WNFootballSquadsView::kMarkerCount; ++i)
        EXPECT_EQ(view->players()[i]->nameLabel()->text(), "") << "marker " << i + 1;
    view->hidePlayers();
    view->loadFormationWithString(std::string("433"));
    EXPECT_TRUE(view->players()[5]->isHidden());
    EXPECT_TRUE(view->formationLabel()->isHidden());
    view->showPlayers();
    EXPECT_FALSE(view->players()[5]->isHidden());
    // The goalkeeper's name runs on one line, wider than its marker.
    EXPECT_GT(view->players()[0]->nameLabel()->frame().width(), view->players()[0]->frame().width());
}

TEST_F(LineUpTest, PositionTagsByExactPosition) {
    struct Case {
        const char* position;
        const char* tag;
        const char* colour;
        unsigned type;
    } cases[] = {{"守门员", "守门员", "#ffca00", 1}, {"后卫", "后卫", "#8adbfa", 2},
                 {"中场", "中场", "#62eb97", 3},     {"前锋", "前锋", "#cec1f3", 4},
                 {"守门员 ", "替补", "#f9f9f9", 0},  {"Forward", "替补", "#f9f9f9", 0}};
    auto cell = ui::make<WNFootballSquadsCell>(ui::TableViewCellStyle::Default, "id");
    for (const auto& c : cases) {
        cell->loadDataWithPlayer(player("X", c.position));
        EXPECT_EQ(cell->positionLabel()->text(), c.tag) << c.position;
        EXPECT_EQ(cell->positionLabel()->backgroundColor(), WNUtitiesMethod::colorWithHexColorString(c.colour));
        EXPECT_EQ(cell->type(), c.type);
    }
    cell->loadDataWithPlayer(nullptr);
    EXPECT_EQ(cell->positionLabel()->text(), "替补");
    EXPECT_EQ(cell->playerName()->text(), "");
    EXPECT_EQ(cell->numberLabel()->text(), "");
}

TEST_F(LineUpTest, PageShowsEachTeamsLineUpOnItsOwnSide) {
    for (bool homeFirst : {true, false}) {
        SCOPED_TRACE(homeFirst ? "home team first" : "away team first");
        auto page = open(homeFirst ? match(503, 504) : match(504, 503));
        ASSERT_EQ(page->listArray().size(), 2u);
        EXPECT_EQ(page->listArray()[0]->tid(), homeFirst ? 503 : 504);
        EXPECT_EQ(page->leftView()->formationLabel()->text(), homeFirst ? "4-4-2" : "4-3-3");
        EXPECT_EQ(page->leftView()->players()[0]->nameLabel()->text(), homeFirst ? "德赫亚" : "米尼奥莱");
        EXPECT_FALSE(page->leftView()->isHidden());
        // Tables as tall as their rows, each substitutes table under its own starters.
        EXPECT_NEAR(page->squadsTableLeft()->frame().height(), 11 * hScale(28), 1e-9);
        EXPECT_NEAR(page->substitutionTableLeft()->frame().origin.y, page->squadsTableLeft()->frame().maxY(), 1e-9);
        EXPECT_NEAR(page->substitutionTableRight()->frame().height(), hScale(28), 1e-9);
    }
}

// Each team's crest stands faint behind its players once it has loaded
// (and faded in), so the centre player's name over it stays readable.
TEST_F(LineUpTest, LoadedBadgesStayFaint) {
    json competitors = json::array();
    for (int64_t id : {503, 504})
        competitors.push_back({{"teamId", id},
                               {"teamName", std::to_string(id)},
                               {"teamlogo", service.baseUrl() + "/pictures/teams/" + std::to_string(id) + ".png"}});
    auto page = open(livetest::importMatch({{"id", 9201}, {"matchId", "60201"}, {"competitors", competitors}}));
    for (const auto& pitch : {page->leftView(), page->rightView()}) {
        // The badge as the view tree holds it: the pitch picture's subview behind the markers.
        std::shared_ptr<ui::ImageView> badge;
        for (const auto& view : pitch->subviews().at(0)->subviews())
            if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view); image && !badge) badge = image;
        ASSERT_TRUE(badge);
        ASSERT_TRUE(livetest::runUntil([&] { return badge->image() != nullptr; }));
        livetest::runUntil([] { return false; }, 0.8);  // the fade-in
        EXPECT_DOUBLE_EQ(badge->alpha(), 0.35);
        EXPECT_DOUBLE_EQ(badge->presentationAlpha(), 0.35);
    }
}

TEST_F(LineUpTest, PullDownReplacesTheLineUpsAndOfflineShowsTheStoredOnes) {
    auto page = open(match(503, 504));
    ASSERT_EQ(page->listArray().size(), 2u);
    auto shown = page->listArray()[0];
    page->startHeaderRefreshToDo(*page->mainView());
    ASSERT_TRUE(livetest::runUntil([&] { return !page->listArray().empty() && page->listArray()[0] != shown; }));
    ASSERT_EQ(page->listArray().size(), 2u) << "the refreshed answer replaces the rows";
    EXPECT_FALSE(page->listArray()[0]->isDeleted());
    EXPECT_EQ(page->listArray()[1]->tid(), 504);

    net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()));
    auto offline = open(match(504, 503));
    ASSERT_EQ(offline->listArray().size(), 2u);
    EXPECT_EQ(offline->listArray()[0]->tid(), 504) << "stored rows too go to their team's side";
    EXPECT_EQ(offline->rightView()->formationLabel()->text(), "4-4-2");
}

TEST_F(LineUpTest, NoLineUpsHideTheMarkersAndEmptyTheTables) {
    net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()));
    auto page = open(match(503, 504));
    EXPECT_TRUE(page->listArray().empty());
    EXPECT_TRUE(page->leftView()->players()[0]->isHidden());
    EXPECT_TRUE(page->rightView()->formationLabel()->isHidden());
    EXPECT_EQ(page->squadsTableLeft()->frame().height(), 0);
    double bottom = page->leftView()->frame().maxY() + std::floor(hScale(5)) + hScale(23);
    EXPECT_NEAR(page->mainView()->contentSize().height, bottom, 1e-9);
}

TEST_F(LineUpTest, BasketballPageIsAnEmptyPageThatAsksForNothing) {
    auto page = std::make_shared<WNSquadsBasketballViewController>();
    page->view()->setFrame({0, 0, 1024, 600});
    page->setMatch(match(503, 504));
    page->beginAppearanceTransition(true, false);
    page->endAppearanceTransition();
    auto scroll = page->mainView();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(page->view()->viewWithTag(WNSquadsViewController::kMainViewTag), scroll);
    EXPECT_EQ(scroll->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(page->view()->backgroundColor(), ui::Color::whiteColor());

    // A pull-down nobody answers must not spin for ever.
    scroll->startHeadRefresh();
    EXPECT_TRUE(livetest::runUntil([&] { return !scroll->header()->isRefreshing(); }));
    livetest::runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(page->squadsAPI());
    EXPECT_TRUE(page->listArray().empty());
    for (const auto& logged : livetest::loggedRequests(service))
        EXPECT_EQ(logged[0].get<std::string>().find("/squads"), std::string::npos) << logged[0];
}

TEST_F(LineUpTest, TeamSwitchSelectsTheOtherHalfOnly) {
    auto toggle = ui::make<WNFootballSquadsButtonView>(ui::Rect{0, 0, 200, 30});
    auto accent = WNUtitiesMethod::colorWithHexColorString("#00cfd1");
    auto white = WNUtitiesMethod::colorWithHexColorString("#ffffff");
    auto expectSelected = [&](bool left) {
        EXPECT_EQ(toggle->leftSquadButton()->isSelected(), left);
        EXPECT_EQ(toggle->rightSquadButton()->isSelected(), !left);
        EXPECT_EQ(toggle->leftSquadButton()->backgroundColor(), left ? accent : white);
        EXPECT_EQ(toggle->leftSquadLabel()->textColor(), left ? white : accent);
        EXPECT_EQ(toggle->rightSquadButton()->backgroundColor(), left ? white : accent);
        EXPECT_EQ(toggle->rightSquadLabel()->textColor(), left ? accent : white);
    };
    expectSelected(true);
    EXPECT_EQ(toggle->leftSquadLabel()->text(), "测试队1");
    EXPECT_EQ(toggle->rightSquadButton()->frame(), (ui::Rect{100, 0, 100, 30}));
    EXPECT_EQ(toggle->rightSquadLabel()->frame(), (ui::Rect{0, 0, 100, 30}));

    for (int touch = 0; touch < 2; ++touch) {
        toggle->rightSquadButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        expectSelected(false);
    }
    toggle->leftSquadButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    expectSelected(true);

    toggle->setSquadsName({{"left", "曼联"}, {"right", "利物浦"}});
    EXPECT_EQ(toggle->leftSquadLabel()->text(), "曼联");
    EXPECT_EQ(toggle->rightSquadLabel()->text(), "利物浦");
}

}  // namespace
