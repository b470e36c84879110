#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Live/WNLiveViewController.h"
#include "Classes/Mine/Subscribe/WNSubscribeView.h"
#include "Classes/Mine/WNSubscribeButton.h"
#include "Classes/Mine/WNSubscribeViewController.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/SupportTestSupport.h"

namespace {

constexpr const char* kHallMonthCountPath = "/sms/ipad/v1/day/episodes/count";
constexpr size_t kMyLivePageIndex = 1;  // after "热门直播"

std::string followedNamesInOrder() {
    return livetest::sqlite("SELECT name FROM MenuItem WHERE isFavorated = 1 AND isFixed = 0 ORDER BY orderNumber;");
}

// The live tab against the demo service: on the first start the panel opens
// over the hall by itself.
class FollowedPanelOverHallTest : public supporttest::DemoServiceTest {
protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        tabs->setViewControllers({std::make_shared<ui::NavigationController>(live)});
    }
    void TearDown() override {
        window.reset();
        tabs.reset();
        live.reset();
        DemoServiceTest::TearDown();
    }
    std::shared_ptr<WNSubscribeViewController> panel() {
        return std::dynamic_pointer_cast<WNSubscribeViewController>(live->presentedViewController());
    }
    // The "我的直播" month requests logged so far, as their cids.
    std::vector<std::string> myLiveCids() {
        std::vector<std::string> cids;
        for (const auto& request : loggedRequestsTo(kHallMonthCountPath))
            if (request[1].value("liveType", "") == "4") cids.push_back(request[1].value("cids", ""));
        return cids;
    }

    std::shared_ptr<WNLiveViewController> live = std::make_shared<WNLiveViewController>();
    std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
};

// Following one more competition and moving the first followed one to the
// end: closing the panel saves both, and the hall's next "我的直播" request
// carries the followed competitions.
TEST_F(FollowedPanelOverHallTest, ClosingSavesTheFollowedAndTheHallAsksForThem) {
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ASSERT_TRUE(livetest::runUntil([&] {
        // The stored followed list shows at once; the groups come with the
        // panel's own menu answer, and until then the grid is empty.
        auto shown = panel();
        return shown && shown->subscribeView && shown->subscribeView->subItems().size() >= 2 &&
               !shown->subscribeView->subscribeItems().empty();
    }));
    foundation::RunLoop::main().advance(1.0);
    auto editor = panel()->subscribeView;
    size_t before = editor->subscribeItems().size();

    // The first group's second tile (西甲) joins the followed list at its end.
    editor->sortedViewDidSelectedCellAtIndex(*editor->favoriteView, 1);
    ASSERT_EQ(editor->subscribeItems().size(), before + 1);
    editor->handleTapAction();
    ASSERT_TRUE(editor->isSelectedMine());
    std::vector<std::string> order;
    for (const auto& item : editor->subscribeItems()) order.push_back(item->name());
    editor->sortedViewMoveItemAtIndex(*editor->favoriteView, 0, static_cast<long>(order.size()) - 1);
    std::rotate(order.begin(), order.begin() + 1, order.end());

    panel()->subscribeButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    foundation::RunLoop::main().advance(1.0);
    ASSERT_TRUE(livetest::runUntil([&] { return !panel(); }));
    std::string expectedOrder;
    for (const auto& name : order) expectedOrder += name + "\n";
    EXPECT_EQ(followedNamesInOrder(), expectedOrder);
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(WNSubscribeViewController::kDisplaySubscribePageKey));

    // The followed ids as the hall sends them: sorted as texts.
    std::vector<std::string> ids;
    for (const auto& item : MenuItem::findFavoriteMenu())
        if (!item->isFixed()) ids.push_back(item->stringValue("resourceId"));
    std::sort(ids.begin(), ids.end());
    std::string cids;
    for (const auto& id : ids) cids += (cids.empty() ? "" : ",") + id;
    ASSERT_EQ(ids.size(), order.size());

    live->magicController()->switchToPage(kMyLivePageIndex, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(livetest::runUntil([&] {
        auto asked = myLiveCids();
        return !asked.empty() && asked.back() == cids;
    })) << "asked with: "
        << (myLiveCids().empty() ? "nothing" : myLiveCids().back()) << ", want " << cids;
}

}  // namespace
