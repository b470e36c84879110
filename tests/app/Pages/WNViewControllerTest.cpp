#include <gtest/gtest.h>

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Base/WNViewController.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"

namespace {

// A detail page: the bar with the four tool buttons, built after loading.
class DetailPage : public WNViewController {
public:
    explicit DetailPage(std::string pageTitle = "详情", bool tools = true) : tools_(tools) { setTitle(pageTitle); }
    void viewDidLoad() override {
        WNViewController::viewDidLoad();
        loadBackButton();
        if (tools_) loadDetailButtons();
    }

private:
    bool tools_;
};

struct PopDelegate : ui::GestureRecognizerDelegate {};

class WNViewControllerTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
    }
    void TearDown() override { apptest::resetAppState(); }
    void show(const std::shared_ptr<ui::ViewController>& root) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        layout();
    }
    void layout() {
        window->layoutIfNeeded();
        window->layoutIfNeeded();
    }
    // A frame in the window's coordinates.
    static ui::Rect onScreen(const std::shared_ptr<ui::View>& view) {
        return view->convertRectTo(view->bounds(), nullptr);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
};

TEST_F(WNViewControllerTest, BarBackButtonAndTitleLayout) {
    auto page = std::make_shared<DetailPage>("赛事详情", false);
    show(std::make_shared<ui::NavigationController>(page));
    auto bar = page->naviBar.lock();
    ASSERT_TRUE(bar);
    EXPECT_EQ(onScreen(bar), (ui::Rect{0, 0, 1024, 64}));
    EXPECT_EQ(bar->backgroundColor(), ui::Color::hex("#222e36"));
    EXPECT_FALSE(page->automaticallyAdjustsScrollViewInsets());
    auto back = page->backButton.lock();
    EXPECT_EQ(back->frame(), (ui::Rect{25, 32 + 10 - 15, 120, 30}));
    EXPECT_EQ(back->imageForState(ui::ControlState::Highlighted)->name(), "bt_back_press");
    auto title = page->titleLabel.lock();
    EXPECT_EQ(title->text(), "赛事详情");
    EXPECT_EQ(title->textColor(), ui::Color::hex("#f7f7f7"));
    EXPECT_EQ(title->font(), ui::Font::systemFont(15));
    EXPECT_DOUBLE_EQ(title->center().x, 512);
    EXPECT_DOUBLE_EQ(title->center().y, back->center().y);
}

TEST_F(WNViewControllerTest, BackButtonTitlesStayOutOfTheCentre) {
    for (const char* name : {"返回", "直播", "新闻", "我的预约", "我的收藏"}) {
        auto page = std::make_shared<DetailPage>(name, false);
        page->loadViewIfNeeded();
        EXPECT_EQ(page->titleLabel.lock()->text(), "") << name;
    }
    auto page = std::make_shared<DetailPage>("我的收藏夹", false);
    page->loadViewIfNeeded();
    EXPECT_EQ(page->titleLabel.lock()->text(), "我的收藏夹");
}

TEST_F(WNViewControllerTest, BackPopsTheTopPageDismissesAPresentedRootAndOtherwiseOnlySelects) {
    auto root = std::make_shared<DetailPage>();
    auto navigation = std::make_shared<ui::NavigationController>(root);
    show(navigation);
    auto second = std::make_shared<DetailPage>();
    navigation->pushViewController(second, false);
    second->backBtnAction();
    EXPECT_EQ(navigation->topViewController(), root) << "the top page pops";
    foundation::RunLoop::main().advance(1);

    // A page that is no longer the top: it only marks its button.
    auto third = std::make_shared<DetailPage>();
    auto fourth = std::make_shared<DetailPage>();
    navigation->pushViewController(third, false);
    navigation->pushViewController(fourth, false);
    third->backBtnAction();
    EXPECT_TRUE(third->backButton.lock()->isSelected());
    EXPECT_EQ(navigation->topViewController(), fourth);

    // The root of a navigation controller of its own, presented modally.
    auto presentedRoot = std::make_shared<DetailPage>();
    auto modal = std::make_shared<ui::NavigationController>(presentedRoot);
    navigation->presentViewController(modal, false);
    ASSERT_EQ(navigation->presentedViewController(), modal);
    presentedRoot->backBtnAction();
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
}

TEST_F(WNViewControllerTest, TextSizeToggleIsStoredAndAnnounced) {
    int announcements = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(kFontChangeNotification, nullptr,
                                                                [&](const foundation::Notification& n) {
                                                                    EXPECT_EQ(n.object, nullptr);
                                                                    ++announcements;
                                                                });
    auto page = std::make_shared<DetailPage>();
    show(std::make_shared<ui::NavigationController>(page));
    auto font = page->fontBtn.lock();
    EXPECT_FALSE(WNViewController::readDetailFont());
    EXPECT_FALSE(font->isSelected());
    font->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(WNViewController::readDetailFont(), "large");
    EXPECT_EQ(font->currentImage()->name(), "sizechange_big_ic");
    EXPECT_EQ(announcements, 1);
    font->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("detailTextFont"), "small");
    EXPECT_EQ(announcements, 2);

    // A new bar reads the stored size once, when it is built.
    foundation::UserDefaults::standard().setString("large", "detailTextFont");
    auto next = std::make_shared<DetailPage>();
    next->loadViewIfNeeded();
    EXPECT_TRUE(next->fontBtn.lock()->isSelected());
}

TEST_F(WNViewControllerTest, ToggleButtonsNeverHighlight) {
    auto page = std::make_shared<DetailPage>();
    show(std::make_shared<ui::NavigationController>(page));
    struct Case {
        std::shared_ptr<ui::Button> button;
        bool highlights;
    } cases[] = {
        {page->fontBtn.lock(), false}, {page->favouriteBtn.lock(), false}, {page->backButton.lock(), true},
        {page->shareBtn.lock(), true}, {page->commentBtn.lock(), true},
    };
    for (auto& [button, highlights] : cases) {
        button->setHighlighted(true);
        EXPECT_EQ(button->isHighlighted(), highlights) << button->imageForState(ui::ControlState::Normal)->name();
    }
    EXPECT_EQ(page->shareBtn.lock()->currentImage()->name(), "ic_album_share_press");
}

TEST_F(WNViewControllerTest, ToolButtonsRunFromTheRightAndCapTheTitle) {
    auto page = std::make_shared<DetailPage>();
    show(std::make_shared<ui::NavigationController>(page));
    auto icon = ui::Image::named("news_ic_comment_nor")->size();
    const double pad = ui::wScale(10), gap = ui::wScale(23);
    ui::Size size{icon.width + 2 * pad, icon.height + 2 * pad};
    std::shared_ptr<ui::View> row[] = {page->fontBtn.lock(), page->favouriteBtn.lock(), page->shareBtn.lock(),
                                       page->commentBtn.lock()};
    double right = 1024 - ui::wScale(15);
    for (auto& button : row) {
        ui::Rect frame = onScreen(button);
        EXPECT_EQ(frame.size, size);
        EXPECT_DOUBLE_EQ(frame.origin.x + frame.size.width, right);
        EXPECT_DOUBLE_EQ(button->center().y, page->backButton.lock()->center().y);
        right = frame.origin.x - gap;
    }

    auto title = page->titleLabel.lock();
    page->changeTitle("短标题");
    layout();
    double shortWidth = title->frame().size.width;
    EXPECT_DOUBLE_EQ(title->center().x, 512) << "a short title stays centred";
    EXPECT_DOUBLE_EQ(shortWidth, title->sizeThatFits({1e9, 30}).width);
    auto first = page->titleConstraint;
    page->changeTitle(std::string(60, 'W'));
    layout();
    EXPECT_NE(page->titleConstraint, first) << "the width constraint is replaced";
    EXPECT_GT(title->frame().size.width, shortWidth);
    double commentLeft = onScreen(page->commentBtn.lock()).origin.x;
    EXPECT_LE(title->frame().origin.x + title->frame().size.width, commentLeft - pad + 1e-9);
}

TEST_F(WNViewControllerTest, NaviButtonTitleBesideItsImage) {
    auto button = WNNaviButton::buttonWithType(ui::ButtonType::Custom, false);
    button->setImage(ui::Image::named("bt_back"));
    button->setFrame({0, 0, 200, 40});
    auto holder = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 100});
    holder->addSubview(button);
    button->layoutIfNeeded();
    ui::Rect imageOnly = button->imageView()->frame();

    button->setTitle("返回");
    button->setNeedsDisplay();
    button->displayIfNeeded();
    button->setNeedsLayout();
    button->layoutIfNeeded();
    EXPECT_EQ(button->titleColorForState(ui::ControlState::Normal), ui::Color::hex("#f7f7f7"));
    EXPECT_EQ(button->titleLabel()->font(), ui::Font::systemFont(15));
    EXPECT_DOUBLE_EQ(button->imageView()->frame().origin.x, 0);
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().origin.x, button->imageView()->frame().size.width + ui::wScale(10));

    auto plain = WNNaviButton::buttonWithType(ui::ButtonType::Custom, true);
    plain->setImage(ui::Image::named("bt_back"));
    plain->setFrame({0, 0, 200, 40});
    plain->layoutIfNeeded();
    EXPECT_EQ(plain->imageView()->frame(), imageOnly) << "without a title the image stays where the type puts it";
    EXPECT_TRUE(plain->disable);
}

TEST_F(WNViewControllerTest, PopGestureLosesItsDelegateAndCanBeTurnedOff) {
    auto root = std::make_shared<DetailPage>();
    auto navigation = std::make_shared<ui::NavigationController>(root);
    PopDelegate other;
    navigation->interactivePopGestureRecognizer()->setDelegate(&other);
    show(navigation);
    EXPECT_EQ(navigation->interactivePopGestureRecognizer()->delegate(), nullptr);
    root->interactivePopGestureEnabled(false);
    EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
    root->interactivePopGestureEnabled(true);
    EXPECT_TRUE(navigation->interactivePopGestureRecognizer()->isEnabled());
}

TEST_F(WNViewControllerTest, CommentBadgeShowsTheCountAndHidesForZero) {
    auto page = std::make_shared<DetailPage>();
    page->loadViewIfNeeded();
    auto comment = page->commentBtn.lock();
    comment->setCommentCount(12);
    EXPECT_EQ(comment->countLabel()->text(), "12");
    EXPECT_FALSE(comment->countLabel()->isHidden());
    comment->setCommentCount(0);
    EXPECT_TRUE(comment->countLabel()->isHidden());
}

}  // namespace
