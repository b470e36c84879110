// The chat pane against a support websocket peer on loopback, on the virtual
// clock: support taps batched into like packets, the side switch, lines in
// and out, refusals, and the login prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Core/WNLikeService.h"
#include "Classes/Chat/Model/WNChatHistory.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/WNChatLoginAlertView.h"
#include "Classes/Chat/WNChatMessageCell.h"
#include "Classes/Chat/WNChatPhraseView.h"
#include "Classes/Chat/WNChatScoreView.h"
#include "Classes/Chat/WNChatSendStateLabel.h"
#include "Classes/Chat/WNChatTitleView.h"
#include "Classes/Chat/WNChatToolBar.h"
#include "Classes/Chat/WNChatViewController.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "tests/app/Chat/ChatTestSupport.h"
#include "tests/app/Comment/CommentTestSupport.h"
#include "tests/app/Live/MatchPageTestSupport.h"
#include "tests/app/Live/SupportTestSupport.h"

namespace {

using chattest::PythonPeer;

struct PaneEvents : WNChatViewControllerDelegate {
    void chatViewControllerLoginPageWillShow(WNChatViewController&, bool show) override { sheet.push_back(show); }
    void chatViewControllerDidReciveMessage(WNChatViewController&, const std::shared_ptr<WNChatMessage>& m) override {
        reported.push_back(m);
    }
    std::vector<bool> sheet;
    std::vector<std::shared_ptr<WNChatMessage>> reported;
};

// Sends a pane's support socket to the peer on loopback.
void pointAt(WNLikeService& service, const PythonPeer& peer) {
    auto settings = service.settings();
    settings.host = "127.0.0.1";
    settings.port = std::to_string(peer.port());
    service.setSettings(std::move(settings));
}

class ChatPaneTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        supporttest::signOut();
        WNGlobleVariate::sharedInstance().setNetworkStatus(1);
        window->makeKeyAndVisible();
        auto record = livetest::episode(50, "20261215", "2000", 1);
        record["chatRoomId"] = "7001";
        match = livetest::importMatch(record);
        pane->delegate = events;
        pane->view()->setFrame({0, 0, 340, 700});
        window->addSubview(pane->view());
        pane->setMatch(match);
    }
    void TearDown() override {
        pane->destroyChatRoom();
        commenttest::forgetUsers();
        window.reset();
        LiveStoreTest::TearDown();
    }
    // Opens the room's websocket on the peer and waits for its first reports.
    void openOn(const PythonPeer& peer) {
        pointAt(*pane->likeService(), peer);
        pane->reopenChatRoom();
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return pane->onlineCount() == 3; }, 10));
    }
    std::vector<nlohmann::json> received(const PythonPeer& peer) const {
        std::vector<nlohmann::json> packets;
        for (auto& event : peer.events())
            if (event.value("event", "") == "recv") packets.push_back(event["packet"]);
        return packets;
    }
    size_t count(const PythonPeer& peer, const std::string& type) const {
        auto packets = received(peer);
        return std::count_if(packets.begin(), packets.end(),
                             [&](const nlohmann::json& p) { return p.value("type", "") == type; });
    }
    std::string shownMessage() const {
        for (auto& view : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(view); hud && hud->isShowing())
                return hud->labelText();
        return "";
    }
    std::shared_ptr<Team> left() const { return match->matchTeams().front(); }
    std::shared_ptr<Team> right() const { return match->matchTeams().back(); }
    void tap(const std::shared_ptr<Team>& team) { pane->likeControlDidClickLikeItem(*pane->likeControl(), team); }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<Match> match;
    std::shared_ptr<WNChatViewController> pane = std::make_shared<WNChatViewController>();
    std::shared_ptr<PaneEvents> events = std::make_shared<PaneEvents>();
};

TEST_F(ChatPaneTest, TenTapsMakeOneLikesPacketAtTheNextTick) {
    PythonPeer peer("room_ws_peer.py", "talk");
    openOn(peer);
    EXPECT_EQ(pane->chatTitleView()->countLabel()->text(), "共3人");
    EXPECT_EQ(pane->scoreView()->leftScoreLabel()->text(), "12") << "the first totals set the start";
    EXPECT_TRUE(pane->shouldShowBubble());

    pane->likeControlDidSwitchTeam(*pane->likeControl(), left());
    auto& loop = foundation::RunLoop::main();
    for (int i = 0; i < 10; ++i) {
        tap(left());
        loop.advance(0.3);
    }
    EXPECT_EQ(pane->likeCount(), 10u);
    EXPECT_EQ(pane->scoreView()->leftScoreLabel()->text(), "22") << "12 on the server and 10 pending";
    loop.advance(2.0);
    ASSERT_TRUE(peer.waitFor([](const nlohmann::json& e) {
        return e.value("event", "") == "recv" && e["packet"].value("type", "") == "REQTYPE_LIKESTO";
    }));
    auto likes = received(peer);
    auto packet = std::find_if(likes.begin(), likes.end(),
                               [](const nlohmann::json& p) { return p.value("type", "") == "REQTYPE_LIKESTO"; });
    EXPECT_EQ((*packet)["number"], 10);
    EXPECT_EQ((*packet)["camp_id"], 501);
    EXPECT_TRUE(pane->isLikeTimerRunning());
    loop.advance(3.0);
    EXPECT_FALSE(pane->isLikeTimerRunning()) << "stops 5 s after the last tap";
    loop.advance(10);
    loop.runFor(0.3);
    EXPECT_EQ(count(peer, "REQTYPE_LIKESTO"), 1u);
}

TEST_F(ChatPaneTest, SideSwitchSendsTheOldSidesTapsFirst) {
    PythonPeer peer("room_ws_peer.py", "talk");
    openOn(peer);
    pane->likeControlDidSwitchTeam(*pane->likeControl(), left());
    for (int i = 0; i < 3; ++i) tap(left());
    pane->likeControlDidSwitchTeam(*pane->likeControl(), right());
    ASSERT_TRUE(peer.waitFor([&](const nlohmann::json&) { return count(peer, "REQTYPE_USERCAMPTO") == 2; }));
    auto packets = received(peer);
    std::vector<std::string> order;
    for (auto& p : packets) order.push_back(p.value("type", ""));
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[1], "REQTYPE_LIKESTO");
    EXPECT_EQ(packets[1]["number"], 3);
    EXPECT_EQ(packets[1]["camp_id"], 501) << "counted for the old side";
    EXPECT_EQ(order[2], "REQTYPE_USERCAMPTO");
    EXPECT_EQ(packets[2]["camp_id"], 502);
    EXPECT_EQ(pane->chatService()->camp, "2");
}

TEST_F(ChatPaneTest, OwnEchoIsNotAddedTwiceAndBlankLinesAreRefused) {
    auto me = supporttest::signIn("u-me");
    WNChatContentView::Messages history;
    pane->contentView()->setHistories(&history);
    pane->sendChatMessage("   ");
    EXPECT_EQ(shownMessage(), "不能发布空评论哦~");
    EXPECT_TRUE(events->reported.empty());

    pane->sendChatMessage("  好球  ");
    ASSERT_EQ(events->reported.size(), 1u);
    EXPECT_EQ(events->reported[0]->message, "  好球  ") << "sent untrimmed";

    auto echo = std::make_shared<WNChatMessage>();
    echo->user = me;
    echo->message = "  好球  ";
    pane->chatServiceReceiveMessage(*pane->chatService(), echo);
    auto other = std::make_shared<WNChatMessage>();
    other->user = livetest::context().insertNew<UserInfo>(UserInfo::kEntityName);
    other->message = "别人";
    pane->chatServiceReceiveMessage(*pane->chatService(), other);
    EXPECT_EQ(pane->contentView()->messageList()->size(), 2u);
    EXPECT_EQ(events->reported.size(), 2u);
}

// The row of a line tells whether it went out: one the message interface
// refused shows "未发送", a later one it took shows nothing, and so does a
// line sent before any room was set.
TEST_F(ChatPaneTest, ALineThatFailedShowsNotSentAndALaterOneSent) {
    livetest::MatchHost host;
    supporttest::signIn("u-me");
    auto history = std::make_shared<WNChatHistory>();
    history->list = {WNChatMessage::fromJSON({{"message", "一条"}}), WNChatMessage::fromJSON({{"user", nullptr}}),
                     WNChatMessage::fromJSON({{"message", ""}})};
    pane->setHistory(history);
    ASSERT_EQ(pane->contentView()->messageList()->size(), 1u) << "entries without a text make no row";
    pane->sendChatMessage("无房间");
    pane->createChatRoom();

    host.answer("/chat/message", {{"code", 500}});
    pane->sendChatMessage("被拒");
    auto& rows = *pane->contentView()->messageList();
    ASSERT_EQ(rows.size(), 3u);
    auto refused = rows[2];
    EXPECT_EQ(refused->sendState(), WNChatMessage::SendState::Sending);
    ASSERT_TRUE(livetest::runUntil([&] { return refused->sendState() != WNChatMessage::SendState::Sending; }));
    host.answer("/chat/message", {{"code", 2000}, {"data", {{"result", {{"message", "收到"}}}}}});
    pane->sendChatMessage("收到");
    auto taken = rows.back();
    ASSERT_TRUE(livetest::runUntil([&] { return taken->sendState() != WNChatMessage::SendState::Sending; }));

    pane->view()->layoutIfNeeded();
    std::map<std::string, std::string> shown;
    for (const auto& cell : pane->contentView()->tableView()->visibleCells()) {
        auto row = std::dynamic_pointer_cast<WNChatMessageCell>(cell);
        ASSERT_TRUE(row);
        const auto& state = *row->sendStateLabel();
        shown[row->chatInfo()->message] = state.isHidden() ? "" : state.text();
    }
    EXPECT_EQ(shown, (std::map<std::string, std::string>{
                         {"一条", ""}, {"无房间", "未发送"}, {"被拒", "未发送"}, {"收到", ""}}));
}

// Two match pages showing the same match each have a pane on its room. The
// pane opened last holds the room; the first lets it go, with nothing
// scheduled, so a websocket server that keeps closing sees one chain: one
// opening and at most two reconnections, never two chains side by side.
TEST_F(ChatPaneTest, ARoomOpenInTwoPanesHasOneChainOfReconnections) {
    PythonPeer peer("room_ws_peer.py", "close");
    auto second = std::make_shared<WNChatViewController>();
    second->setMatch(match);
    for (auto* each : {pane.get(), second.get()}) pointAt(*each->likeService(), peer);
    pane->createChatRoom();
    second->createChatRoom();
    EXPECT_FALSE(pane->isConnected()) << "the first pane let the room go";
    auto& loop = foundation::RunLoop::main();
    for (unsigned round = 1; round <= 3; ++round) {
        ASSERT_TRUE(loop.runUntil([&] {
            return second->likeService()->isReconnectScheduled() || shownMessage() == WNLikeService::kBusyMessage;
        })) << round;
        EXPECT_FALSE(pane->likeService()->isReconnectScheduled()) << round;
        loop.advance(WNLikeService::kReconnectDelay);
    }
    loop.runFor(0.3);
    size_t opens = 0;
    for (auto& event : peer.events()) opens += event.value("event", "") == "open";
    EXPECT_EQ(opens, 3u) << "one opening and two reconnections";
    EXPECT_EQ(pane->likeService()->autoConnectCount(), 0u);
    EXPECT_EQ(second->likeService()->autoConnectCount(), 2u);

    // The page in view takes its room back.
    pane->reconnectChatRoom();
    EXPECT_FALSE(second->isConnected());
    EXPECT_TRUE(pane->isConnected());
    second->destroyChatRoom();
}

TEST_F(ChatPaneTest, RefusalsShowTheirTexts) {
    const struct {
        long code;
        const char* domain;
        const char* shown;
    } cases[] = {
        {1001, "x", "验证失败，请注销后重新登录"}, {1002, "禁言中", "禁言中"}, {-1003, "离线", ""}, {1001, "", ""}};
    auto& loop = foundation::RunLoop::main();
    for (const auto& c : cases) {
        loop.advance(2);
        pane->chatServiceSendMessageError(*pane->chatService(), net::Error{c.domain, c.code, {}});
        EXPECT_EQ(shownMessage(), c.shown) << c.code << " " << c.domain;
    }
    loop.advance(2);
    pane->chatServiceConnectError(*pane->chatService(), net::Error{"房间已关闭", -1, {}});
    EXPECT_EQ(shownMessage(), "房间已关闭") << "a refused join shows the room's own words";
}

TEST_F(ChatPaneTest, ALostRoomIsSaidAndTriedOnce) {
    pane->createChatRoom();
    auto& service = *pane->chatService();
    pane->chatServiceLostConnection(service, std::nullopt);
    EXPECT_EQ(shownMessage(), WNLikeService::kBusyMessage);
    foundation::RunLoop::main().advance(2);
    pane->chatServiceLostConnection(service, std::nullopt);
    EXPECT_EQ(shownMessage(), "") << "once per join";
    pane->chatServiceConnectSuccess(service);
    EXPECT_TRUE(pane->isJoined());
    pane->disconnectChatRoom();
    pane->chatServiceLostConnection(service, std::nullopt);
    EXPECT_EQ(shownMessage(), "") << "a closed room stays quiet";
}

TEST_F(ChatPaneTest, LoginPromptCoversTheRoomOnce) {
    const size_t loggers = logging::Log::allLoggers().size();
    pane->viewDidAppear(false);
    EXPECT_EQ(logging::Log::allLoggers().size(), loggers) << "the console logger is not added again";
    ASSERT_TRUE(pane->loginView());
    auto prompt = pane->loginView();
    pane->checkLoginState();
    EXPECT_EQ(pane->loginView(), prompt);
    EXPECT_EQ(std::count(pane->view()->subviews().begin(), pane->view()->subviews().end(),
                         std::static_pointer_cast<ui::View>(prompt)),
              1);
    EXPECT_DOUBLE_EQ(prompt->frame().origin.y, pane->chatTitleView()->frame().maxY());

    pane->presentLoginSheet = [](WNChatViewController&, std::function<void(const std::string&)> closed) {
        supporttest::signIn("u-new");
        closed("1");
    };
    prompt->loginButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(events->sheet, (std::vector<bool>{true, false}));
    EXPECT_FALSE(pane->loginView());
    EXPECT_FALSE(prompt->superview());
    EXPECT_EQ(shownMessage(), "登录成功");
}

TEST_F(ChatPaneTest, PhrasesShowOnTheButtonAndSendWhenOnline) {
    auto me = supporttest::signIn("u-me");
    WNChatContentView::Messages history;
    pane->contentView()->setHistories(&history);
    pane->phraseView()->setPhraseList({"加油！", "好球！"});
    auto& button = *pane->toolBar()->phraseItem();
    button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(button.isSelected());
    EXPECT_DOUBLE_EQ(pane->phraseView()->alpha(), 1);
    foundation::NotificationCenter::defaultCenter().post(ui::kUIKeyboardWillShowNotification);
    EXPECT_FALSE(button.isSelected()) << "the keyboard hides the phrases";
    EXPECT_DOUBLE_EQ(pane->phraseView()->alpha(), 0);

    // A phrase row picks its title; a finger on the pane between its views
    // only closes the list.
    button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    pane->view()->layoutIfNeeded();
    pane->phraseView()->tableView()->tapRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    ASSERT_EQ(events->reported.size(), 1u);
    EXPECT_EQ(events->reported[0]->message, "好球！");
    EXPECT_FALSE(button.isSelected());
    button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    pane->scoreView()->setUserInteractionEnabled(false);
    ui::TouchSimulator(window).tap({10, 10});
    EXPECT_FALSE(button.isSelected()) << "a touch on the pane itself closes the list";
    events->reported.clear();

    WNGlobleVariate::sharedInstance().setNetworkStatus(0);
    pane->phraseViewDidSelectPhrase(*pane->phraseView(), "好球！");
    EXPECT_EQ(shownMessage(), "网络似乎不给力，请检查网络设置");
    EXPECT_TRUE(events->reported.empty());
    WNGlobleVariate::sharedInstance().setNetworkStatus(1);
    pane->phraseViewDidSelectPhrase(*pane->phraseView(), "好球！");
    ASSERT_EQ(events->reported.size(), 1u);
    EXPECT_EQ(events->reported[0]->message, "好球！");
    EXPECT_EQ(events->reported[0]->user, me);
}

// A phone keeps the support control 15 from the right and 50 above the
// input bar; on the smallest screens it sits right on the bar.
TEST_F(ChatPaneTest, SupportControlInsetsFollowTheDevice) {
    foundation::Device::Facts phone;
    phone.model = "iPhone";
    foundation::Device::setCurrentForTesting(phone);
    const std::pair<ui::Size, double> screens[] = {{{568, 320}, 65}, {{480, 320}, 50}};
    for (const auto& [screen, bottom] : screens) {
        ui::Screen::main().setSize(screen);
        pane->view()->setNeedsLayout();
        pane->view()->layoutIfNeeded();
        const ui::Rect control = pane->likeControl()->frame();
        EXPECT_DOUBLE_EQ(340 - control.maxX(), 15) << screen.width;
        EXPECT_DOUBLE_EQ(700 - control.maxY(), bottom) << screen.width;
    }
    ui::Screen::main().resetForTesting();
    foundation::Device::resetForTesting();
}

TEST_F(ChatPaneTest, NonVersusMatchHidesTheHeader) {
    auto record = livetest::episode(60, "20261215", "2000", 1);
    record["isVs"] = false;
    pane->setMatch(livetest::importMatch(record));
    pane->view()->layoutIfNeeded();
    EXPECT_TRUE(pane->scoreView()->isHidden());
    EXPECT_DOUBLE_EQ(pane->chatTitleView()->frame().origin.y, 0);
    EXPECT_TRUE(pane->likeControl()->isHidden());
}

}  // namespace
