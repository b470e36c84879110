#include <gtest/gtest.h>

#include "Classes/AppDelegate/WNApplication.h"
#include "Classes/Helpers/Detail/WNTitleMoreView.h"
#include "Classes/Helpers/Detail/WNTitleToolView.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/KJAnalyticsProvider.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/EventRecorder.h"

namespace {

using Kind = WNFavouriteRecord::Kind;

using RecordingProvider = apptest::EventRecorder;

// A record whose save the test finishes.
struct FakeRecord : WNFavouriteRecord {
    Kind kind = Kind::News;
    bool collected = false;
    Completion pending;
    int savedType = -1;
    Kind favouriteKind() const override { return kind; }
    std::string favouriteId() const override { return "4711"; }
    bool isCollected() const override { return collected; }
    void subscribe(int collectType, Completion completion) override {
        savedType = collectType;
        pending = std::move(completion);
    }
    void unsubscribe(Completion completion) override { pending = std::move(completion); }
};

// A detail host that toggles the pop-over the way detail pages do.
struct Host : WNTitleToolViewDelegate, WNTitleMoreViewDelegate {
    std::shared_ptr<ui::View> container;
    std::shared_ptr<WNFavouriteRecord> record;
    int type = 0;
    std::shared_ptr<Host> self;
    std::vector<bool> collectCalls;
    int comments = 0;
    void titleToolCommentAction() override { ++comments; }
    void titleToolMoreAction(WNTitleToolView& toolView) override {
        if (auto open = toolView.moreView.lock()) {
            open->hideAnimationAfter(0);
            toolView.moreView.reset();
            return;
        }
        auto more = std::make_shared<WNTitleMoreView>(record, type, container);
        more->delegate = std::shared_ptr<WNTitleMoreViewDelegate>(self, this);
        toolView.moreView = more;
        auto point = toolView.convertPointTo(toolView.moreButtonBottom(), container.get());
        more->showAnimationSourcePoine(point, *container);
    }
    void titleMoreViewShareBtnClick() override {}
    void titleMoreViewCollectBtnClick(bool collected) override { collectCalls.push_back(collected); }
};

class DetailToolbarTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
        ui::Application::setShared(std::make_shared<WNApplication>());
        KJAnalytics::registerProvider(analytics);
        // Made after the reset, which drops every observer.
        toolbar = std::make_shared<WNTitleToolView>();
        auto root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        host->self = host;
        host->container = root->view();
        host->record = record;
        toolbar->delegate = std::shared_ptr<WNTitleToolViewDelegate>(host, host.get());
        toolbar->setFrame({600, 100, WNTitleToolView::viewSize().width, WNTitleToolView::viewSize().height});
        root->view()->addSubview(toolbar);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        host->self.reset();
        ui::Application::setShared(std::make_shared<ui::Application>());
        apptest::resetAppState();
    }
    void advance(double seconds) { foundation::RunLoop::main().advance(seconds); }
    std::shared_ptr<WNTitleMoreView> openPopover() {
        toolbar->moreButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        advance(0.3);
        return toolbar->moreView.lock();
    }
    std::vector<std::string> tips() const {
        std::vector<std::string> texts;
        for (const auto& view : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(view)) texts.push_back(hud->labelText());
        return texts;
    }
    void tapAt(ui::Point point) {
        ui::TouchSimulator(window).tap(point);
        advance(0.3);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    std::shared_ptr<RecordingProvider> analytics = std::make_shared<RecordingProvider>();
    std::shared_ptr<FakeRecord> record = std::make_shared<FakeRecord>();
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<WNTitleToolView> toolbar;
};

TEST_F(DetailToolbarTest, FavouriteOutcomesAreReportedOnlyAfterTheSave) {
    struct Case {
        Kind kind;
        int type;
        bool collected;
        bool saved;
        const char* tip;
        const char* event;  // "" for none
        bool selectedAfter;
    };
    const Case cases[] = {
        {Kind::News, 1, false, true, "收藏成功", "app.album_favourite newsid=4711", true},
        {Kind::News, 0, false, true, "收藏成功", "app.news_favorite newsid=4711", true},
        {Kind::News, 1, false, false, "收藏失败", "", false},
        {Kind::News, 1, true, true, "取消收藏成功", "", false},
        {Kind::News, 0, true, false, "取消收藏失败", "", true},
        {Kind::Topic, 0, false, true, "收藏成功", "app.topics_favorite topicsid=4711", true},
        {Kind::Topic, 0, true, true, "取消收藏成功", "app.favoritetopics_delate topicsid=4711", false},
        {Kind::Topic, 0, false, false, "收藏失败", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip + std::string(" ") + c.event);
        record->kind = c.kind;
        record->collected = c.collected;
        host->type = c.type;
        analytics->events.clear();
        host->collectCalls.clear();
        int edits = 0;
        auto token = foundation::NotificationCenter::defaultCenter().addObserver(kEditOrderAndCollect, nullptr,
                                                                                 [&](const auto&) { ++edits; });
        auto popover = openPopover();
        ASSERT_TRUE(popover);
        auto like = popover->likeButton();
        EXPECT_EQ(like->isSelected(), c.collected);
        like->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(edits, 1);  // right away, before the save ends
        advance(1);           // the pop-over has closed meanwhile
        EXPECT_FALSE(popover->superview());
        EXPECT_TRUE(analytics->events.empty());
        ASSERT_TRUE(record->pending);
        if (!c.collected) {
            EXPECT_EQ(record->savedType, c.type);
        }
        std::exchange(record->pending, nullptr)(c.saved);
        EXPECT_EQ(like->isSelected(), c.selectedAfter);
        EXPECT_EQ(analytics->events, *c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
        auto shown = tips();
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.tip), shown.end());
        if (c.kind == Kind::News && c.saved)
            EXPECT_EQ(host->collectCalls, std::vector<bool>{!c.collected});
        else
            EXPECT_TRUE(host->collectCalls.empty());
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
        toolbar->moreView.reset();
        advance(2);  // the tips go
    }
}

TEST_F(DetailToolbarTest, TouchesOutsideThePopoverCloseItTheMoreButtonTogglesIt) {
    auto popover = openPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->frame().size, (ui::Size{185, 67}));
    auto inside = popover->convertPointTo({90, 40}, nullptr);
    tapAt(inside);
    EXPECT_TRUE(popover->superview());
    // The more button's own tap closes it through the host, at once.
    auto more = toolbar->moreButton();
    auto onMore = more->convertPointTo({more->bounds().midX(), more->bounds().midY()}, nullptr);
    tapAt(onMore);
    EXPECT_FALSE(popover->superview());
    EXPECT_FALSE(toolbar->moreView.lock());

    popover = openPopover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->superview());
    tapAt({10, 700});
    EXPECT_FALSE(popover->superview());
}

TEST_F(DetailToolbarTest, CommentTapsAreCountedWithOrWithoutAHostAndTheBadgeFollowsTheCount) {
    toolbar->commentButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    toolbar->delegate.reset();
    toolbar->commentButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(host->comments, 1);
    EXPECT_EQ(analytics->events, (std::vector<std::string>{"app.comment.click", "app.comment.click"}));
    toolbar->setCommentCount(12);
    EXPECT_EQ(toolbar->commentButton()->countLabel()->text(), "12");
    EXPECT_FALSE(toolbar->commentButton()->countLabel()->isHidden());
    toolbar->setCommentCount(0);
    EXPECT_TRUE(toolbar->commentButton()->countLabel()->isHidden());
}

TEST_F(DetailToolbarTest, FontSizeChangeReachesEveryOpenPopover) {
    auto first = openPopover();
    auto second = std::make_shared<WNTitleMoreView>(record, 0, host->container);
    EXPECT_FALSE(first->fontButton()->isSelected());
    first->fontButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("detailTextFont"), "large");
    EXPECT_TRUE(second->fontButton()->isSelected());
    EXPECT_TRUE(std::make_shared<WNTitleMoreView>(record, 0, host->container)->fontButton()->isSelected());
}

}  // namespace
