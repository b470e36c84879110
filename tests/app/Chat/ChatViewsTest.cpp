// The chat pane's views on their own: the score header's totals, the input
// bar's 50-unit limit, the bubble queue, the message list's row cap, the
// user strip's count and cap, the title bar and the login prompt.
#include <gtest/gtest.h>

#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/PXBubbleItem.h"
#include "Classes/Chat/WNChatContentView.h"
#include "Classes/Chat/WNChatExpandButton.h"
#include "Classes/Chat/WNChatLandscapeCell.h"
#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Chat/WNChatMessageCell.h"
#include "Classes/Chat/WNChatScoreView.h"
#include "Classes/Chat/WNChatSendStateLabel.h"
#include "Classes/Chat/WNChatTitleView.h"
#include "Classes/Chat/WNChatToolBar.h"
#include "Classes/Chat/WNChatUserListView.h"
#include "Classes/Chat/WNLikeControl.h"
#include "Classes/Chat/WNLikeItem.h"
#include "Classes/Helpers/Paste/PXTextView.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/app/Comment/CommentTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/app/Live/SupportTestSupport.h"

namespace {

class ChatViewsTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        WNGlobleVariate::sharedInstance().setNetworkStatus(1);
        window->makeKeyAndVisible();
        // Teams 501 (left) and 502.
        match = livetest::importMatch(livetest::episode(50, "20261215", "2000", 1));
    }
    void TearDown() override {
        commenttest::forgetUsers();
        window.reset();
        LiveStoreTest::TearDown();
    }
    std::shared_ptr<UserInfo> user(const std::string& id, const std::string& campId = {}) {
        auto row = livetest::context().insertNew<UserInfo>(UserInfo::kEntityName);
        row->setValue("userId", id);
        row->setValue("nickName", "用户" + id);
        if (!campId.empty()) row->setValue("campId", campId);
        return row;
    }
    std::shared_ptr<WNChatMessage> line(const std::shared_ptr<UserInfo>& author, const std::string& text) {
        auto message = std::make_shared<WNChatMessage>();
        message->user = author;
        message->message = text;
        return message;
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<Match> match;
};

TEST_F(ChatViewsTest, ScoreTotalsOnlyGrowAndReturnTheIncreases) {
    auto score = std::make_shared<WNChatScoreView>();
    score->setFrame({0, 0, 400, 57});
    score->setMatch(match);
    auto first = score->updateLikeInfo({{"501", 100}, {"502", 90}});
    EXPECT_EQ(first, (WNChatScoreView::BubbleInfo{{"501", 100}, {"502", 90}})) << "the first report counts whole";
    auto next = score->updateLikeInfo({{"501", 120}, {"502", 80}});
    EXPECT_EQ(next, (WNChatScoreView::BubbleInfo{{"501", 20}, {"502", -10}}));
    EXPECT_EQ(score->leftScoreLabel()->text(), "120");
    EXPECT_EQ(score->rightScoreLabel()->text(), "90");
    EXPECT_DOUBLE_EQ(score->scoreScale(), 120.0 / 210.0);

    // The user's taps raise the shown total at once, by at least one.
    auto left = match->matchTeams().front();
    score->updateLikeInfo({{"501", 100}});
    score->supportTeam(left, 1);
    EXPECT_EQ(score->leftScoreLabel()->text(), "121") << "120 shown, 100 + 1 pending is lower";
    score->updateLikeInfo({{"501", 200}});
    score->supportTeam(left, 2);
    EXPECT_EQ(score->leftScoreLabel()->text(), "202");

    score->updateLikeInfo({{"501", 0}, {"502", 0}});
    auto empty = std::make_shared<WNChatScoreView>();
    empty->setMatch(match);
    empty->updateLikeInfo({{"501", 0}, {"502", 5}});
    EXPECT_DOUBLE_EQ(empty->scoreScale(), 0);
}

TEST_F(ChatViewsTest, ScoreTextsAbbreviateAboveTenThousand) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {10000, "10000"}, {10001, "1.0万"}, {99999, "10.0万"}, {123456, "12.3万"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(WNChatScoreView::generateScoreString(value), text) << value;
}

TEST_F(ChatViewsTest, ScoreSeparatorFollowsTheUserList) {
    auto score = std::make_shared<WNChatScoreView>();
    ASSERT_TRUE(score->separateView()) << "the design device is an iPad";
    foundation::NotificationCenter::defaultCenter().post(WNChatScoreView::kSeparateViewIFNeedHidden, nullptr,
                                                         {{"hidden", true}});
    EXPECT_TRUE(score->separateView()->isHidden());
    foundation::NotificationCenter::defaultCenter().post(WNChatScoreView::kSeparateViewIFNeedHidden, nullptr,
                                                         {{"hidden", false}});
    EXPECT_FALSE(score->separateView()->isHidden());
}

struct Likes : WNLikeControlDelegate {
    void likeControlDidSwitchTeam(WNLikeControl&, const std::shared_ptr<Team>& team) override {
        switched.push_back(team);
    }
    void likeControlDidClickLikeItem(WNLikeControl&, const std::shared_ptr<Team>& team) override {
        liked.push_back(team);
    }
    std::vector<std::shared_ptr<Team>> switched, liked;
};

TEST_F(ChatViewsTest, SupportControlChoosesATeamThenLikesIt) {
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, 340, 700});
    window->addSubview(container);
    auto control = std::make_shared<WNLikeControl>();
    auto likes = std::make_shared<Likes>();
    control->delegate = likes;
    container->addSubview(control);
    control->setFrame({247, 572, 78, 78});
    control->setMatch(match);
    auto& loop = foundation::RunLoop::main();

    control->clickAction();
    EXPECT_TRUE(control->isExpanded()) << "no team yet: the tap opens the control";
    EXPECT_TRUE(likes->liked.empty());
    EXPECT_FALSE(control->leftItem()->isHidden());
    control->clickAction();
    EXPECT_FALSE(control->isExpanded()) << "a tap on the open control closes it";

    control->longPressAction();
    control->switchTeam(true);
    ASSERT_EQ(likes->switched.size(), 1u);
    EXPECT_EQ(likes->switched[0]->teamId(), 501);
    loop.advance(0.5);
    control->clickAction();
    ASSERT_EQ(likes->liked.size(), 1u);
    EXPECT_EQ(control->likeItem()->bubbleItem()->visibleItems().size(), 1u) << "one bubble at once";

    loop.advance(WNLikeControl::kFadeDelay + 0.5);
    EXPECT_DOUBLE_EQ(control->alpha(), WNLikeControl::kFadedAlpha);

    // Other users' likes: a count of 0 or less floats nothing.
    control->showBubbleWithBubbleInfo({{"501", 3}, {"502", 0}, {"other", -2}});
    EXPECT_EQ(control->likeItem()->bubbleItem()->queuedCount(), 3u);

    WNGlobleVariate::sharedInstance().setNetworkStatus(0);
    control->clickAction();
    EXPECT_EQ(likes->liked.size(), 1u) << "no network, no like";
    control->resetLikeState();
    EXPECT_FALSE(control->selectedTeam());
}

struct SentLines : WNChatToolBarDelegate {
    void toolBarSendMessage(WNChatToolBar&, const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

TEST_F(ChatViewsTest, InputHoldsFiftyUnitsAndReturnSends) {
    auto bar = std::make_shared<WNChatToolBar>(ui::Rect{0, 0, 400, 50});
    auto sent = std::make_shared<SentLines>();
    bar->delegate = sent;
    window->addSubview(bar);
    auto& input = *bar->textView();
    ASSERT_TRUE(input.becomeFirstResponder());
    EXPECT_EQ(input.returnKeyType(), ui::ReturnKeyType::Send);
    EXPECT_FALSE(input.isReturnKeyEnabled());
    EXPECT_FALSE(input.pressReturn());
    EXPECT_TRUE(sent->lines.empty()) << "an empty input's return key does nothing";

    const std::string fifty(50, 'a');
    input.setText(fifty);
    input.setSelectedRange({50, 0});
    EXPECT_FALSE(input.insertText("b")) << "typing at the end stops at 50";
    EXPECT_TRUE(input.deleteBackward());
    EXPECT_EQ(input.text().size(), 49u);

    input.setText(fifty);
    input.setSelectedRange({10, 0});
    EXPECT_TRUE(input.insertText("X")) << "an insertion before the end is let through";
    EXPECT_EQ(input.text().size(), 50u);
    EXPECT_EQ(input.text()[10], 'X');

    input.setText("");
    input.setSelectedRange({0, 0});
    EXPECT_TRUE(input.insertText(std::string(80, 'p')));
    EXPECT_EQ(input.text(), std::string(50, 'p')) << "a paste keeps its first 50 units";

    // Characters beyond the basic plane count twice; none is cut in half.
    input.setText("");
    input.setSelectedRange({0, 0});
    std::string faces;
    for (int i = 0; i < 30; ++i) faces += "😀";
    EXPECT_TRUE(input.insertText(faces));
    EXPECT_EQ(input.text().size(), 25u * 4);

    input.setText("加油");
    input.setSelectedRange({2, 0});
    EXPECT_TRUE(input.isReturnKeyEnabled());
    EXPECT_FALSE(input.pressReturn()) << "return sends, and no line break is inserted";
    EXPECT_EQ(sent->lines, std::vector<std::string>{"加油"});
    EXPECT_EQ(input.text(), "");

    WNGlobleVariate::sharedInstance().setNetworkStatus(0);
    input.setText("留着");
    bar->sendAction();
    EXPECT_EQ(sent->lines.size(), 1u) << "no network: nothing sent";
    EXPECT_EQ(input.text(), "留着");
}

TEST_F(ChatViewsTest, BubbleQueueKeepsAThousandAndDrainsFiveASecond) {
    auto parent = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 600});
    window->addSubview(parent);
    auto item = std::make_shared<PXBubbleItem>(ui::Rect{100, 500, 78, 78});
    item->duration = 3.0;
    parent->addSubview(item);
    auto image = ui::Image::withColor(ui::Color::redColor(), {10, 10});
    for (int i = 0; i < 1001; ++i) item->insertImageToQueue(image);
    item->insertImageToQueue(nullptr);
    EXPECT_EQ(item->queuedCount(), 1000u);
    EXPECT_TRUE(item->visibleItems().empty()) << "the first leaves 0.2 s later, not at once";

    auto& loop = foundation::RunLoop::main();
    loop.advance(0.2);
    EXPECT_EQ(item->visibleItems().size(), 1u);
    loop.advance(0.2);
    EXPECT_EQ(item->visibleItems().size(), 2u);
    EXPECT_EQ(item->queuedCount(), 998u);
    // Each bubble lives 3 s: 15 are up at a time, each removed by its own end.
    loop.advance(3.0);
    EXPECT_EQ(item->visibleItems().size(), 15u);
    EXPECT_EQ(parent->subviews().size(), 16u) << "bubbles sit behind the button";
    loop.advance(200);
    EXPECT_EQ(item->queuedCount(), 0u);
    EXPECT_FALSE(item->isTimerRunning());
    loop.advance(3.0);
    EXPECT_TRUE(item->visibleItems().empty());
    EXPECT_EQ(parent->subviews().size(), 1u);

    item->showBubbleWithImage(image);
    EXPECT_EQ(item->visibleItems().size(), 1u) << "shown at once";
    const auto path = item->visiblePaths().front();
    EXPECT_DOUBLE_EQ(path.start.y, 539.0);
    EXPECT_DOUBLE_EQ(path.end.y, 539.0 - (78 + 0 + 539.0)) << "ends h above the display view's top";
    EXPECT_GE(path.end.x, 139.0);
    EXPECT_LE(path.end.x, 139.0);

    // A bubble that ends first is the one removed, whatever started first.
    item->duration = 1.0;
    item->showBubbleWithImage(image);
    auto lasting = item->visibleItems().front();
    foundation::RunLoop::main().advance(1.0);
    ASSERT_EQ(item->visibleItems().size(), 1u);
    EXPECT_EQ(item->visibleItems().front(), lasting);
    EXPECT_TRUE(lasting->superview());
}

// A bubble grows from nothing in its first fifth, rises along its curve and
// fades in its second half; the group's ease-out slows all three.
TEST_F(ChatViewsTest, BubbleGrowsRisesAlongItsCurveAndFades) {
    auto parent = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 600});
    window->addSubview(parent);
    auto item = std::make_shared<PXBubbleItem>(ui::Rect{100, 500, 78, 78});
    item->duration = 3.0;
    item->displayOffset = {0, 50, -20, 50};
    parent->addSubview(item);
    item->showBubbleWithImage(ui::Image::withColor(ui::Color::redColor(), {10, 10}));
    const auto path = item->visiblePaths().front();
    auto bubble = item->visibleItems().front();
    EXPECT_EQ(bubble->center(), item->center()) << "the model stays behind the button";
    EXPECT_EQ(bubble->presentationCenter(), path.start);
    EXPECT_NEAR(bubble->presentationTransform().a, 0, 1e-9) << "grows from nothing";

    auto& loop = foundation::RunLoop::main();
    loop.advance(0.3);
    EXPECT_GT(bubble->presentationTransform().a, 0.5) << "past half grown at half its growing time";
    EXPECT_LT(bubble->presentationTransform().a, 1);
    EXPECT_EQ(bubble->presentationAlpha(), 1);
    loop.advance(1.2);
    EXPECT_EQ(bubble->presentationTransform().a, 1);
    EXPECT_LT(bubble->presentationCenter().y, (path.start.y + path.end.y) / 2) << "more than half risen at half time";
    // On the curve: between its start and end, within the drift's bounds.
    double lowest = path.start.y;
    for (int i = 0; i < 10; ++i) {
        loop.advance(0.1);
        const ui::Point shown = bubble->presentationCenter();
        EXPECT_LE(shown.y, lowest);
        EXPECT_GE(shown.x, item->center().x - 50);
        EXPECT_LE(shown.x, item->center().x + 50);
        lowest = shown.y;
    }
    loop.advance(0.4);
    EXPECT_LT(bubble->presentationAlpha(), 0.05);
    EXPECT_EQ(bubble->layer().animations().count(PXBubbleItem::kGroupKey), 1u);
    loop.advance(0.1);
    EXPECT_TRUE(item->visibleItems().empty());
    EXPECT_FALSE(bubble->superview());
    EXPECT_TRUE(bubble->layer().animations().empty()) << "its animation leaves with it";
}

TEST_F(ChatViewsTest, MessageListKeepsTheNewestRowsAndDropsLinesWithoutHistory) {
    auto list = std::make_shared<WNChatContentView>(ui::Rect{0, 0, 300, 400});
    window->addSubview(list);
    list->setMatch(match);
    auto author = user("u-1", "501");
    list->appendChatMessage(line(author, "没有历史"));
    EXPECT_FALSE(list->messageList()) << "no history yet: not kept";

    WNChatContentView::Messages history{line(author, "一"), line(author, "一")};
    list->setHistories(&history);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2) << "same author and text: two rows";
    for (size_t i = 0; i < WNChatContentView::kMaxRows + 50; ++i)
        list->appendChatMessage(line(author, std::to_string(i)));
    ASSERT_EQ(list->messageList()->size(), WNChatContentView::kMaxRows);
    EXPECT_EQ(list->messageList()->back()->message, std::to_string(WNChatContentView::kMaxRows + 49));
    foundation::RunLoop::main().advance(1);  // the animated scroll
    list->layoutIfNeeded();
    auto visible = list->tableView()->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(std::max_element(visible.begin(), visible.end())->row, static_cast<int>(WNChatContentView::kMaxRows) - 1);

    list->setHistories(nullptr);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(ChatViewsTest, CellsColourTheAuthorsSide) {
    auto me = supporttest::signIn("u-me");
    auto cell = std::make_shared<WNChatMessageCell>();
    cell->setFrame({0, 0, 300, 80});
    cell->setMatch(match);
    auto verified = user("u-1", "501");
    verified->setValue("role", "1");
    cell->setChatInfo(line(verified, "主队加油"));
    EXPECT_EQ(cell->iconView()->layer().borderColor(), ui::Color::hex("#5fbefb"));
    EXPECT_FALSE(cell->attachView()->isHidden());
    cell->setChatInfo(line(user("u-2", "999"), "路过"));
    EXPECT_EQ(cell->iconView()->layer().borderColor(), ui::Color::lightGrayColor()) << "neither team";
    EXPECT_TRUE(cell->attachView()->isHidden()) << "a reused cell keeps no badge";
    cell->setChatInfo(line(me, "我的"));
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->isMine());
    EXPECT_GT(cell->iconView()->frame().origin.x, 150) << "own lines stand on the right";
    EXPECT_EQ(cell->messageLabel()->textColor(), ui::Color::whiteColor());

    auto landscape = std::make_shared<WNChatLandscapeCell>();
    landscape->setMatch(match);
    landscape->setChatInfo(line(user("u-3", "502"), "客队"));
    EXPECT_EQ(landscape->bubbleImageName(), "live_expand_danmaku_red");
    cell->setMatch(nullptr);
    cell->setChatInfo(line(verified, "无队"));
    EXPECT_EQ(cell->iconView()->layer().borderColor(), ui::Color::clearColor());
}

// Both cells say of the user's own line whether it is on its way or could
// not be sent, beside the bubble; a line that went out, and everybody
// else's, carry no word, and a reused cell keeps none.
TEST_F(ChatViewsTest, CellsSayWhetherTheUsersLineWentOut) {
    auto me = supporttest::signIn("u-me");
    auto portrait = std::make_shared<WNChatMessageCell>();
    portrait->setFrame({0, 0, 300, 80});
    auto landscape = std::make_shared<WNChatLandscapeCell>();
    landscape->setFrame({0, 0, 300, 40});
    using State = WNChatMessage::SendState;
    const std::pair<State, const char*> states[] = {
        {State::NotSent, "未发送"}, {State::Sending, "发送中"}, {State::Sent, ""}, {State::Received, ""}};
    for (const auto& [state, word] : states) {
        auto mine = line(me, "我的");
        mine->setSendState(state);
        portrait->setChatInfo(mine);
        landscape->setChatInfo(mine);
        portrait->layoutIfNeeded();
        landscape->layoutIfNeeded();
        for (const ui::Label* label : {static_cast<ui::Label*>(portrait->sendStateLabel().get()),
                                       static_cast<ui::Label*>(landscape->sendStateLabel().get())}) {
            EXPECT_EQ(label->isHidden() ? "" : label->text(), word) << static_cast<int>(state);
        }
    }
    portrait->setChatInfo(line(me, "失败"));
    portrait->chatInfo()->setSendState(State::NotSent);
    portrait->setChatInfo(portrait->chatInfo());
    portrait->layoutIfNeeded();
    EXPECT_LT(portrait->sendStateLabel()->frame().maxX(), portrait->bubbleView()->frame().minX())
        << "left of the own bubble";
    EXPECT_GT(landscape->sendStateLabel()->frame().minX(), landscape->bubbleView()->frame().minX());
}

TEST_F(ChatViewsTest, UserStripCountAndFoldedCap) {
    const std::pair<int64_t, const char*> counts[] = {
        {0, "0人参与"}, {10000, "10000人参与"}, {10001, "1.0万人参与"}, {12500, "1.2万人参与"}, {15000, "1.5万人参与"}};
    for (const auto& [count, text] : counts) EXPECT_EQ(WNChatUserListView::countText(count), text) << count;

    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 600});
    window->addSubview(container);
    auto strip = std::make_shared<WNChatUserListView>(ui::Rect{0, 57, 300, 40});
    strip->containerView = container;
    container->addSubview(strip);
    int folds = 0;
    strip->foldBackBlock = [&] { ++folds; };
    std::vector<std::shared_ptr<UserInfo>> users;
    for (int i = 0; i < 11; ++i) users.push_back(user("u-" + std::to_string(i)));
    strip->updateUserList(users, 3, true);
    EXPECT_EQ(strip->userCount(), 11) << "never fewer than the users shown";
    EXPECT_EQ(strip->footerView()->title(), "11人参与");
    EXPECT_EQ(strip->collectionView()->numberOfItemsInSection(0), 10);
    strip->expandAllUsers();
    EXPECT_EQ(strip->collectionView()->numberOfItemsInSection(0), 11);
    strip->updateUserList(users, 12500, false);
    EXPECT_EQ(strip->footerView()->title(), "11人参与") << "frozen while unfolded";
    strip->foldBackUserList();
    foundation::RunLoop::main().advance(0.5);
    EXPECT_EQ(folds, 1);
    foundation::RunLoop::main().advance(5);
    EXPECT_EQ(strip->footerView()->title(), "1.2万人参与") << "the next timer tick writes it";
    foundation::RunLoop::main().advance(10);
    EXPECT_FALSE(strip->isRefreshTimerRunning()) << "stops 10 s after the last update";

    // The count stands in the upper half, the arrow just below the middle.
    strip->layoutIfNeeded();
    auto& button = *strip->expandButton();
    button.layoutIfNeeded();
    const ui::Size size = button.bounds().size;
    EXPECT_EQ(button.titleLabel()->frame(), (ui::Rect{0, 10, size.width, size.height / 2 - 10}));
    EXPECT_EQ(button.imageView()->frame(), (ui::Rect{(size.width - 15.5) / 2, size.height / 2 + 5, 15.5, 8}));
    EXPECT_EQ(button.titleLabel()->textAlignment(), ui::TextAlignment::Center);
    EXPECT_EQ(button.imageView()->contentMode(), ui::ContentMode::Center);
}

TEST_F(ChatViewsTest, TitleBarCountsFollowTheirNumbers) {
    auto bar = std::make_shared<WNChatTitleView>();
    bar->setFrame({0, 0, 300, 48});
    EXPECT_EQ(bar->titleLabel()->text(), "聊天");
    EXPECT_EQ(bar->countLabel()->text(), "共0人");
    bar->setUserNumber(12345);
    EXPECT_EQ(bar->countLabel()->text(), "共12345人") << "no abbreviation";
    const double wide = bar->countLabel()->frame().size.width;
    bar->setUserNumber(7);
    EXPECT_LT(bar->countLabel()->frame().size.width, wide);
    EXPECT_NEAR(bar->countLabel()->frame().origin.x - bar->titleLabel()->frame().maxX(), chatmeasures::W(10), 1e-9);
    bar->setIsComment(true);
    EXPECT_EQ(bar->titleLabel()->text(), "评论");
    EXPECT_EQ(bar->countLabel()->text(), "共0条");
}

}  // namespace
