#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Chat/WNChatTitleView.h"
#include "Classes/Comment/WNAlbumCommentController.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Comment/WNLiveCommentNoneView.h"
#include "Classes/Comment/WNLiveCommentViewController.h"
#include "Classes/Comment/WNReplyViewController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/News.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHud.h"
#include "tests/app/Comment/CommentTestSupport.h"

namespace {

using commenttest::CommentServiceTest;

struct PaneHost : WNLiveCommentViewControllerDelegate {
    std::vector<bool> loading;
    void liveCommentViewControllerLoadingAction(bool on) override { loading.push_back(on); }
};

class CommentPaneTest : public CommentServiceTest {
protected:
    std::shared_ptr<Match> match(const std::string& commentId) {
        auto episode = supporttest::supportEpisode(9202, 1);
        episode["commentId"] = commentId;
        return livetest::importMatch(episode);
    }
    void showPane() {
        pane->setDelegate(host);
        root->addChildViewController(pane);
        pane->view()->setFrame({0, 0, 360, 700});
        root->view()->addSubview(pane->view());
        pane->didMoveToParentViewController(root.get());
    }
    bool loaded() const { return host->loading.size() >= 2 && !host->loading.back(); }

    std::shared_ptr<WNLiveCommentViewController> pane = std::make_shared<WNLiveCommentViewController>(360);
    std::shared_ptr<PaneHost> host = std::make_shared<PaneHost>();
};

TEST_F(CommentPaneTest, AMatchShowsItsCommentsUnderTheCountedTitle) {
    showPane();
    EXPECT_EQ(pane->titleView()->titleLabel()->text(), "评论");
    EXPECT_EQ(pane->titleView()->countLabel()->text(), "共0条");
    pane->setMatch(match("cmt-9202"));
    EXPECT_EQ(host->loading, std::vector<bool>{true});
    ASSERT_TRUE(livetest::runUntil([&] { return loaded(); }));
    auto list = pane->commentsViewCtrl();
    EXPECT_EQ(list->commentList().size(), 20u);
    EXPECT_EQ(list->showType(), 1);
    EXPECT_EQ(list->programmId(), "9202");
    EXPECT_EQ(pane->titleView()->countLabel()->text(), "共26条");
    EXPECT_TRUE(pane->backgroundView()->isHidden());

    // The same match again builds a new list; the entry bar follows it.
    pane->setMatch(pane->match());
    EXPECT_NE(pane->commentsViewCtrl(), list);
    EXPECT_EQ(pane->commentReplyView()->commentVC.lock(), pane->commentsViewCtrl());
    ASSERT_TRUE(livetest::runUntil([&] { return loaded(); }));
    pane->commentReplyView()->labelTouchUpInside();
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::AlertController>(settledPresented())) << "nobody signed in";
    EXPECT_EQ(events->matching("app.comment.enter").size(), 1u);

    // A match without a comment subject counts none, not the last match's.
    pane->setMatch(match(""));
    EXPECT_EQ(pane->titleView()->countLabel()->text(), "共0条");
}

// The "评论成功" tip stands in the middle of the pane, not of the page that
// holds it (where the match page has its tab strip).
TEST_F(CommentPaneTest, ThePostedTipStandsOverThePane) {
    showPane();
    pane->setMatch(match("cmt-9202"));
    ASSERT_TRUE(livetest::runUntil([&] { return loaded(); }));
    auto posted = WNCommentModel::commentModelWithDictionary({{"comment_id", 5556}, {"content", "好球"}});
    auto composer = std::make_shared<WNReplyViewController>();
    pane->commentsViewCtrl()->replySendSuccess(*composer, posted);
    auto tipIn = [](const ui::View& view) -> std::shared_ptr<ui::ProgressHud> {
        for (const auto& subview : view.subviews())
            if (auto tip = std::dynamic_pointer_cast<ui::ProgressHud>(subview);
                tip && tip->labelText() == WNCommentViewController::kPostedTip)
                return tip;
        return nullptr;
    };
    auto tip = tipIn(*pane->view());
    ASSERT_TRUE(tip) << "the tip is the pane's";
    EXPECT_FALSE(tipIn(*root->view()));
    EXPECT_EQ(tip->frame(), pane->view()->bounds());
    // Its white words stand on a dark panel, so they read over the white pane.
    std::shared_ptr<ui::View> panel;
    for (const auto& view : tip->subviews())
        if (!view->isHidden() && view->backgroundColor() == ui::Color{0, 0, 0, ui::ProgressHud::kBezelAlpha})
            panel = view;
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->frame().contains(ui::Point{tip->bounds().midX(), tip->bounds().midY()}));
    EXPECT_GT(panel->frame().width(), 20);
}

TEST_F(CommentPaneTest, AMatchWithoutCommentsShowsTheSofa) {
    showPane();
    pane->setMatch(match("cmt-empty-match"));
    ASSERT_TRUE(livetest::runUntil([&] { return loaded(); }));
    EXPECT_FALSE(pane->backgroundView()->isHidden());
    EXPECT_EQ(pane->backgroundView()->label1()->text(), "还没有评论");
    EXPECT_EQ(pane->backgroundView()->label2()->text(), "快来抢占沙发吧!");
    EXPECT_EQ(pane->titleView()->countLabel()->text(), "共0条");
    // Leaving the page hides the host's indicator.
    host->loading.clear();
    pane->viewWillDisappear(false);
    EXPECT_EQ(host->loading, std::vector<bool>{false});
}

TEST_F(CommentPaneTest, TheEntryBarBeforeAnyMatchOnlyReportsTheTap) {
    showPane();
    pane->commentReplyView()->labelTouchUpInside();
    EXPECT_FALSE(presented());
    EXPECT_EQ(events->matching("app.comment.enter").size(), 1u);
}

TEST_F(CommentPaneTest, TheAlbumPanelTargetsItsListAtTheAlbum) {
    struct Browser : WNAlbumCommentControllerDelegate {
        std::vector<long> counts;
        int refreshes = 0;
        void commentPageDidFinishRefresh(WNAlbumCommentController&) override { ++refreshes; }
        void commentPageCommentCountDidChange(WNAlbumCommentController&, long count) override {
            counts.push_back(count);
        }
    };
    auto browser = std::make_shared<Browser>();
    auto panel = std::make_shared<WNAlbumCommentController>();
    panel->setDelegate(browser);
    auto album = std::dynamic_pointer_cast<News>(livetest::context().importObject(
        News::kEntityName, {{"id", 5001}, {"name", "相册"}, {"commentId", "cmt-5001"}}));
    ASSERT_TRUE(album);
    panel->setNewsInfo(album);
    ASSERT_TRUE(livetest::runUntil([&] { return !browser->counts.empty() && browser->counts.back() == 3; }));
    EXPECT_GE(browser->refreshes, 1);
    EXPECT_EQ(panel->commentVC()->sourceId(), "cmt-5001");
    EXPECT_EQ(panel->commentVC()->programmId(), "5001");
    EXPECT_EQ(panel->commentVC()->refreshType(), 2);
}

}  // namespace
