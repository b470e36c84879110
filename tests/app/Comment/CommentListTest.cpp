#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Comment/WNCommentHeaderView.h"
#include "Classes/Comment/WNCommentListCell.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Comment/WNReplyViewController.h"
#include "Classes/Helpers/Paste/PXTextView.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Mine/Controller/Login/WNLoginWebViewController.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "tests/app/Comment/CommentTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using commenttest::CommentServiceTest;
using nlohmann::json;

class CommentListTest : public CommentServiceTest {};

TEST_F(CommentListTest, PagesOfTwentyMayHaveMoreAndAskTheServiceForTheListedOrder) {
    auto full = showList("cmt-page-20");
    EXPECT_EQ(full->commentList().size(), 20u);
    EXPECT_TRUE(full->shouldLoadMore());
    EXPECT_EQ(full->commentCount(), 20);
    auto short19 = showList("cmt-page-19");
    EXPECT_EQ(short19->commentList().size(), 19u);
    EXPECT_FALSE(short19->shouldLoadMore());

    auto pages = commentRequests("topic/comments");
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& page : pages) {
        EXPECT_EQ(page[1]["page_size"], "20");
        EXPECT_EQ(page[1]["page_no"], "1");
        EXPECT_EQ(page[1]["order_by"], "time_desc");
        EXPECT_EQ(page[1]["style"], "indent");
        EXPECT_EQ(page[1]["sub_size"], "100");
        EXPECT_FALSE(page[1].contains("depth"));
    }
    auto topics = commentRequests("topic/load");
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0][1]["topic_source_id"], "cmt-page-20");
    EXPECT_EQ(topics[0][1]["topic_title"], "title of cmt-page-20");
    EXPECT_EQ(topics[0][1]["page_size"], "0");
    EXPECT_EQ(events->matching("app.read_comments"),
              (std::vector<std::string>{"app.read_comments id=cmt-page-20", "app.read_comments id=cmt-page-19"}));
}

TEST_F(CommentListTest, LoadMoreAppendsTheNextPageOrReloadsAShortFirstPage) {
    auto list = showList("cmt-9202");
    ASSERT_EQ(list->commentList().size(), 20u);
    bool done = false;
    list->startFootRefreshToDoWithBlock([&] { done = true; });
    ASSERT_TRUE(livetest::runUntil([&] { return done; }));
    EXPECT_EQ(list->commentList().size(), 22u);
    EXPECT_FALSE(list->shouldLoadMore());
    EXPECT_EQ(list->pageIndex(), 2);
    // Nothing more to load: the block just runs.
    done = false;
    list->startFootRefreshToDoWithBlock([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(commentRequests("topic/comments").size(), 2u);

    // Nineteen rows or fewer: the first page again, not page 2.
    auto short19 = showList("cmt-page-19");
    done = false;
    short19->startFootRefreshToDoWithBlock([&] { done = true; });
    ASSERT_TRUE(livetest::runUntil([&] { return done; }));
    auto pages = commentRequests("topic/comments");
    EXPECT_EQ(pages.back()[1]["page_no"], "1");
    EXPECT_EQ(short19->commentList().size(), 19u);
}

TEST_F(CommentListTest, AnswersForASubjectTheListHasLeftAreDropped) {
    auto list = showList("cmt-5001");
    ASSERT_EQ(list->commentList().size(), 3u);
    // A short list reloads its first page; before it answers, the album
    // pages point the list at another subject.
    bool oldPageDone = false;
    list->startFootRefreshToDoWithBlock([&] { oldPageDone = true; });
    list->setSourceId("cmt-page-19");
    list->refreshComment();
    EXPECT_TRUE(list->commentList().empty());
    EXPECT_EQ(list->commentCount(), 0);
    ASSERT_TRUE(livetest::runUntil([&] { return list->commentList().size() == 19 && !list->isRequesting(); }));
    livetest::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(list->commentList().size(), 19u);
    EXPECT_EQ(list->commentCount(), 19);
    EXPECT_FALSE(oldPageDone) << "the old subject's page never reaches the list";
}

TEST_F(CommentListTest, TheContentHeightSumsTheRowsAndTheHeader) {
    auto list = showList("cmt-5001");
    ASSERT_EQ(list->commentList().size(), 3u);
    double rows = 0;
    for (const auto& model : list->commentList()) rows += WNCommentListCell::refreshSelfHeight(*model, 600);
    EXPECT_DOUBLE_EQ(list->height(), rows + list->headerView()->frame().size.height);
    EXPECT_EQ(listDelegate->heights.back(), list->height());
    EXPECT_EQ(listDelegate->counts.back(), 3);
    EXPECT_EQ(list->commentView()->numberOfRowsInSection(0), 3);
}

// Counts of two and three digits show whole in the header: the label is
// refitted to each count it is given, not left at the width of "共0条".
TEST_F(CommentListTest, TheHeaderShowsCountsOfSeveralDigitsWhole) {
    for (auto [subject, text] : {std::pair{"c7001", "共10条"}, {"topic-2101", "共128条"}}) {
        SCOPED_TRACE(subject);
        auto list = showList(subject);
        auto label = list->headerView()->commentCountLabel();
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->displayedText(), text);
        EXPECT_EQ(label->frame().size.width, std::ceil(ui::TextMeasurer::width(text, label->font())));
        EXPECT_LE(label->frame().maxX(), list->headerView()->bounds().width());
    }
}

// A scripted comment host: the tests decide what each interface answers.
class ScriptedCommentHostTest : public CommentServiceTest {
protected:
    void SetUp() override {
        CommentServiceTest::SetUp();
        net::ServiceHosts::shared().set(net::ServiceHost::Comment,
                                        server.url("/").substr(0, server.url("/").size() - 1));
    }
    std::vector<std::string> pathsAsked() const {
        std::vector<std::string> paths;
        for (const auto& request : server.requests())
            paths.push_back(request.target.substr(0, request.target.find('?')));
        return paths;
    }
    json topicAnswer = {{"cmt_sum", 2}};
    json pageAnswer = {{"comments", json::array()}, {"cmt_sum", 0}};
    nettest::LoopbackHttpServer server{[this](const nettest::LoopbackHttpServer::Request& request) {
        nettest::LoopbackHttpServer::Reply reply;
        if (request.target.rfind("/comment/api/topic/load", 0) == 0)
            reply.body = topicAnswer.dump();
        else if (request.target.rfind("/comment/api/topic/comments", 0) == 0)
            reply.body = pageAnswer.dump();
        else
            reply.body = R"({"code":0})";
        return reply;
    }};
};

TEST_F(ScriptedCommentHostTest, ATopicAnswerWithoutTopicIdIsAFailureAndNoPageIsAsked) {
    auto list = std::make_shared<WNCommentViewController>(600, true);
    list->setSourceId("s1");
    list->setSourceTitle("t");
    list->setDelegate(listDelegate);
    root->addChildViewController(list);
    root->view()->addSubview(list->view());
    ASSERT_TRUE(livetest::runUntil([&] { return listDelegate->failures == 1; }));
    EXPECT_FALSE(list->topicInfo());
    // The entry bar's tap finds no topic: no composer, no request to "(null)".
    list->commendTopic();
    livetest::runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(presented());
    EXPECT_EQ(pathsAsked(), std::vector<std::string>{"/comment/api/topic/load"});
}

TEST_F(ScriptedCommentHostTest, APostedCommentTheServiceDoesNotListYetStaysOnTopOnceAndCounted) {
    topicAnswer = {{"topic_id", 9}, {"cmt_sum", 0}};
    auto list = showList("s1");
    ASSERT_TRUE(list->commentList().empty());
    auto composer = std::make_shared<WNReplyViewController>();
    auto posted =
        WNCommentModel::commentModelWithDictionary({{"comment_id", 5555}, {"content", "我的评论"}, {"reply_id", ""}});
    list->replySendSuccess(*composer, posted);
    ASSERT_TRUE(livetest::runUntil(
        [&] { return server.requests().size() >= 4 && !list->isRequesting() && list->commentCount() == 1; }));
    ASSERT_EQ(list->commentList().size(), 1u);
    EXPECT_EQ(list->commentList()[0]->comment().comment_id, "5555");
    EXPECT_EQ(listDelegate->counts.back(), 1);
    for (const auto& request : server.requests()) EXPECT_EQ(request.target.find("(null)"), std::string::npos);
}

// Numbers that cannot be counts or times are missing ones: no "共-7条", no
// negative likes and no "发表于1969-12-31".
TEST_F(ScriptedCommentHostTest, NumbersThatCannotBeCountsShowAsMissing) {
    topicAnswer = {{"topic_id", 9}, {"cmt_sum", -7}};
    for (json odd : {json(-7), json("-7"), json(18446744073709551616.0)}) {
        SCOPED_TRACE(odd.dump());
        pageAnswer = {
            {"cmt_sum", odd},
            {"comments", {{{"comment_id", 1}, {"content", "好球"}, {"create_time", "-7000"}, {"support_count", odd}}}}};
        auto list = showList("s1");
        ASSERT_EQ(list->commentList().size(), 1u);
        EXPECT_EQ(list->commentCount(), 0);
        EXPECT_EQ(list->headerView()->commentCountLabel()->displayedText(), "共0条");
        auto cell = std::dynamic_pointer_cast<WNCommentListCell>(
            list->commentView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->likeCountLabel()->text(), "0");
        EXPECT_EQ(list->commentList()[0]->comment().create_time, "");
    }
}

TEST_F(CommentListTest, StartingACommentAsksForLoginThenForABoundPhone) {
    auto list = showList("cmt-5001");
    // Nobody signed in: the login alert; "下次再说" does nothing.
    list->commendTopic();
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(settledPresented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), WNCommentViewController::kLoginMessage);
    ASSERT_EQ(alert->actions().size(), 2u);
    alert->chooseAction(alert->actions()[1]);
    ASSERT_TRUE(livetest::runUntil([&] { return !presented(); }));
    livetest::runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(presented());
    EXPECT_TRUE(events->matching("app.prepare_signin").empty());

    // "立即登录" opens the login sheet; its "1" runs the check again, which
    // for a user without a bound phone opens the bind-phone page, even while
    // a comment-service session exists.
    list->commendTopic();
    alert = std::dynamic_pointer_cast<ui::AlertController>(settledPresented());
    ASSERT_TRUE(alert);
    signInUser("u2", "待绑定", false);
    signInToCommentService();
    WNCommentViewController::setLoginPresenter([](ui::ViewController&, auto loggedIn) { loggedIn("1"); });
    ASSERT_EQ(alert->actions()[0]->title(), WNCommentViewController::kLoginNow);
    alert->chooseAction(alert->actions()[0]);
    ASSERT_TRUE(livetest::runUntil(
        [&] { return std::dynamic_pointer_cast<ui::NavigationController>(presented()) != nullptr; }));
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented());
    auto page = std::dynamic_pointer_cast<WNLoginWebViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->myTittle(), "绑定手机号");
    EXPECT_EQ(page->urlString(), WNLoginWebViewController::bindPhoneUrl());
    EXPECT_EQ(events->matching("app.prepare_signin").size(), 1u);
    EXPECT_TRUE(events->matching("app.prepare_post_comments").empty()) << "no composer";
}

TEST_F(CommentListTest, ReplyAndNewCommentFireTheirOwnEvents) {
    signInUser("u1", "N", true);
    auto list = showList("cmt-9202");
    signInToCommentService();
    list->commendTopic();
    auto composer = std::dynamic_pointer_cast<WNReplyViewController>(settledPresented());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->commentId(), "");
    EXPECT_EQ(composer->topicId(), list->topicInfo()->topicId);
    EXPECT_EQ(composer->reportId(), "p-cmt-9202");
    EXPECT_EQ(events->matching("app.prepare_post_comments"),
              std::vector<std::string>{"app.prepare_post_comments id=p-cmt-9202"});
    root->dismissViewController(false);
    ASSERT_TRUE(livetest::runUntil([&] { return !presented(); }));

    list->replyComment(list->commentList()[1]->comment().comment_id, list->commentList()[1]);
    composer = std::dynamic_pointer_cast<WNReplyViewController>(settledPresented());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->commentId(), list->commentList()[1]->comment().comment_id);
    EXPECT_FALSE(composer->reportId().has_value());
    EXPECT_EQ(events->matching("app.prepare_reply_comments").size(), 1u);
}

TEST_F(CommentListTest, PostingShowsTheCommentOnTopOnceAndAReplyUnderItsComment) {
    signInUser("u1", "N", true);
    auto list = showList("cmt-5001");
    signInToCommentService();
    list->commendTopic();
    auto composer = std::dynamic_pointer_cast<WNReplyViewController>(settledPresented());
    ASSERT_TRUE(composer);
    composer->textView()->setText("第一条评论");
    composer->sendAction();
    ASSERT_TRUE(livetest::runUntil([&] { return list->commentList().size() == 4 && !list->isRequesting(); }));
    livetest::runUntil([] { return false; }, 0.3);
    ASSERT_EQ(list->commentList().size(), 4u) << "listed by the service and kept once";
    EXPECT_EQ(list->commentList()[0]->comment().content, "第一条评论");
    EXPECT_EQ(list->commentCount(), 4);
    EXPECT_EQ(events->matching("app.post_comments"), std::vector<std::string>{"app.post_comments id=p-cmt-5001"});

    ASSERT_TRUE(livetest::runUntil([&] { return !presented(); }));
    auto target = list->commentList()[2];
    list->replyComment(target->comment().comment_id, target);
    composer = std::dynamic_pointer_cast<WNReplyViewController>(settledPresented());
    ASSERT_TRUE(composer);
    composer->textView()->setText("回复一下");
    composer->sendAction();
    ASSERT_TRUE(livetest::runUntil([&] { return target->replies().size() == 1; }));
    EXPECT_EQ(target->replies()[0]->comment().content, "回复一下");
    EXPECT_EQ(target->replies()[0]->comment().reply_id, target->comment().comment_id);
    EXPECT_EQ(list->commentCount(), 5);
    auto submits = commentRequests("comment/submit");
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(submits[1][2]["reply_id"], target->comment().comment_id);
    EXPECT_EQ(submits[1][2]["app_type"], "40");
    EXPECT_EQ(events->matching("app.post_comments").size(), 1u) << "a reply is no post";
}

TEST_F(CommentListTest, ALikeIsSentOncePerCommentAndUser) {
    signInUser("u1", "N", true);
    signInToCommentService();
    auto list = showList("cmt-5001");
    auto cell = std::dynamic_pointer_cast<WNCommentListCell>(
        list->commentView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    const long before = std::stol(cell->commentModel()->comment().support_count);
    cell->likeBtnTouched();
    cell->likeBtnTouched();
    EXPECT_EQ(cell->likeCountLabel()->text(), std::to_string(before + 1));
    ASSERT_TRUE(livetest::runUntil([&] { return loggedCount("/comment/api/comment/action") == 1; }));
    // A reload keeps the like: the list asks nothing more.
    bool done = false;
    list->startFootRefreshToDoWithBlock([&] { done = true; });
    ASSERT_TRUE(livetest::runUntil([&] { return done; }));
    EXPECT_TRUE(list->commentList()[0]->isLike());
    list->likeComment(list->commentList()[0]->comment().comment_id, true);
    livetest::runUntil([] { return false; }, 0.3);
    auto likes = commentRequests("comment/action");
    ASSERT_EQ(likes.size(), 1u);
    EXPECT_EQ(likes[0][2]["action"], "1");
    EXPECT_EQ(likes[0][2]["topic_id"], list->topicInfo()->topicId);
}

}  // namespace
