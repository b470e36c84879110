#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Mine/Subscribe/WNSubscribeCell.h"
#include "Classes/Mine/Subscribe/WNSubscribeFailedView.h"
#include "Classes/Mine/Subscribe/WNSubscribeHeaderView.h"
#include "Classes/Mine/Subscribe/WNSubscribeMenuCell.h"
#include "Classes/Mine/Subscribe/WNSubscribeView.h"
#include "Classes/Mine/WNSubscribeButton.h"
#include "Classes/Mine/WNSubscribeViewController.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using nlohmann::json;

json group(int64_t id, const std::string& name, int64_t orderIndex,
           const std::vector<std::pair<int64_t, std::string>>& subs) {
    json items = json::array();
    for (const auto& [subId, subName] : subs)
        items.push_back({{"resourceId", subId}, {"name", subName}, {"level", 2}, {"resourceType", 0}});
    return {{"resourceId", id},         {"name", name},     {"level", 1}, {"resourceType", 0},
            {"orderIndex", orderIndex}, {"subItems", items}};
}

std::string followedInStore() {
    return livetest::sqlite(
        "SELECT name, orderNumber FROM MenuItem WHERE isFavorated = 1 AND isFixed = 0 ORDER BY orderNumber;");
}

// The editor's column, grids and the followed list in the default context.
class FollowedCompetitionsTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        events = apptest::EventRecorder::install();
        livetest::context().importObject(
            MenuItem::kEntityName,
            {{"resourceId", 1}, {"name", "我的直播"}, {"resourceType", MenuItem::kTypeMine}, {"isFixed", true}});
        for (const json& record :
             {group(10, "足球", 1, {{1101, "英超"}, {1201, "西甲"}, {1301, "德甲"}, {1401, "意甲"}}),
              group(20, "篮球", 2, {{2001, "NBA"}})})
            livetest::context().importObject(MenuItem::kEntityName, record);
    }
    std::vector<std::string> names(const std::vector<std::shared_ptr<MenuItem>>& items) {
        std::vector<std::string> found;
        for (const auto& item : items) found.push_back(item->name());
        return found;
    }
    std::shared_ptr<apptest::EventRecorder> events;
};

// First opening: the first group; tiles follow in tap order from 3 on; the
// "我关注的" grid reorders them (first of four to the end: 3, 4, 5, 6) and
// removes them in edit mode down to the empty view.
TEST_F(FollowedCompetitionsTest, FollowingAppendsAndMovingRenumbersFromThree) {
    auto editor = WNSubscribeView::create({0, 0, 585, 427});
    editor->setMenuItems(MenuItem::findAllMainMenu());
    editor->layoutIfNeeded();
    ASSERT_TRUE(editor->selectedItem());
    EXPECT_EQ(editor->selectedItem()->name(), "足球");
    EXPECT_EQ(editor->headerView->titleLabel->text(), "关注赛事");
    EXPECT_TRUE(editor->headerView->editButton->isHidden());
    EXPECT_EQ(editor->tableView->indexPathForSelectedRow()->row, 0);
    EXPECT_EQ(editor->menuItems().front()->resourceType(), MenuItem::kTypeMine) << "the fixed entry heads the column";

    for (long i = 0; i < 4; ++i) editor->sortedViewDidSelectedCellAtIndex(*editor->favoriteView, i);
    EXPECT_EQ(names(editor->subscribeItems()), (std::vector<std::string>{"英超", "西甲", "德甲", "意甲"}));
    EXPECT_EQ(followedInStore(), "英超|3\n西甲|4\n德甲|5\n意甲|6\n");
    EXPECT_EQ(
        events->matching("app.mymatch_competition_click"),
        (std::vector<std::string>{"app.mymatch_competition_click id=1101", "app.mymatch_competition_click id=1201",
                                  "app.mymatch_competition_click id=1301", "app.mymatch_competition_click id=1401"}));
    editor->layoutIfNeeded();
    auto tile = std::dynamic_pointer_cast<WNSubscribeCell>(editor->favoriteView->sortedCellAtIndex(0));
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->subscribeButton->isHidden()) << "a followed tile shows its badge";

    // Unfollowing through the badge: the others close up from 3.
    auto second = std::dynamic_pointer_cast<WNSubscribeCell>(editor->favoriteView->sortedCellAtIndex(1));
    second->subscribeButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(followedInStore(), "英超|3\n德甲|4\n意甲|5\n");
    editor->sortedViewDidSelectedCellAtIndex(*editor->favoriteView, 1);
    EXPECT_EQ(followedInStore(), "英超|3\n德甲|4\n意甲|5\n西甲|6\n");

    editor->handleTapAction();
    EXPECT_TRUE(editor->isSelectedMine());
    EXPECT_EQ(editor->headerView->titleLabel->text(), "我的赛事");
    EXPECT_FALSE(editor->headerView->editButton->isHidden());
    EXPECT_FALSE(editor->tableView->indexPathForSelectedRow());
    editor->sortedViewMoveItemAtIndex(*editor->favoriteView, 0, 3);
    EXPECT_EQ(followedInStore(), "德甲|3\n意甲|4\n西甲|5\n英超|6\n");
    EXPECT_EQ(events->matching("app.mymatch_competition_move"),
              std::vector<std::string>{"app.mymatch_competition_move id=1101"});

    editor->handleEditAction();
    EXPECT_TRUE(editor->isEditing());
    while (!editor->subscribeItems().empty()) {
        editor->layoutIfNeeded();
        auto first = std::dynamic_pointer_cast<WNSubscribeCell>(editor->favoriteView->sortedCellAtIndex(0));
        ASSERT_TRUE(first && !first->subscribeButton->isHidden());
        first->subscribeButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    }
    EXPECT_FALSE(editor->failedView->isHidden());
    EXPECT_EQ(editor->headerView->editButton->currentTitle(), "完成");
}

// A second list that still holds the selected group keeps it; one without
// it moves the selection by focusOnMine.
TEST_F(FollowedCompetitionsTest, ANewListKeepsOrMovesTheSelection) {
    auto editor = WNSubscribeView::create({0, 0, 585, 427});
    auto groups = MenuItem::findAllMainMenu();
    editor->setMenuItems(groups);
    editor->didSelectRowAtIndexPath(*editor->tableView, ui::IndexPath::forRow(1, 0));
    EXPECT_EQ(editor->selectedItem()->name(), "篮球");
    editor->setMenuItems(groups);
    EXPECT_EQ(editor->selectedItem()->name(), "篮球");
    editor->setMenuItems({groups[0]});
    EXPECT_EQ(editor->selectedItem()->name(), "足球");
    editor->focusOnMine = true;
    editor->setMenuItems({});
    EXPECT_TRUE(editor->isSelectedMine());
    EXPECT_FALSE(editor->failedView->isHidden());
}

struct DismissRecorder : WNSubscribeViewControllerDelegate {
    int calls = 0;
    bool gotItem = false;
    void subscribePageWillDismiss(WNSubscribeViewController&, const std::shared_ptr<MenuItem>& item) override {
        ++calls;
        gotItem = item != nullptr;
    }
};

// The panel over a page: the first opening shows a group and marks itself
// shown; closing saves, shrinks away and then tells the delegate once; a
// notification closes it untold.
TEST_F(FollowedCompetitionsTest, ThePanelSavesOnClosingAndTellsItsDelegateAfterTheAnimation) {
    auto window = std::make_shared<ui::Window>();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto recorder = std::make_shared<DismissRecorder>();
    auto open = [&] {
        auto panel = std::make_shared<WNSubscribeViewController>();
        panel->delegate = recorder;
        root->presentViewController(panel, false);
        foundation::RunLoop::main().advance(1.0);
        return panel;
    };
    auto panel = open();
    EXPECT_FALSE(panel->subscribeView->isSelectedMine());
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(WNSubscribeViewController::kDisplaySubscribePageKey));
    panel->subscribeView->sortedViewDidSelectedCellAtIndex(*panel->subscribeView->favoriteView, 2);
    panel->subscribeButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    panel->subscribeButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(recorder->calls, 0) << "told only once the editor has shrunk";
    foundation::RunLoop::main().advance(1.0);
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_FALSE(recorder->gotItem);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(followedInStore(), "德甲|3\n");

    panel = open();
    EXPECT_TRUE(panel->subscribeView->isSelectedMine()) << "later openings show the followed list";
    foundation::NotificationCenter::defaultCenter().post(kAPPDidReceiveNotification);
    foundation::RunLoop::main().advance(1.0);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(recorder->calls, 1);
}

}  // namespace
