#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Comment/WNCommentHeaderView.h"
#include "Classes/Comment/WNCommentListCell.h"
#include "Classes/Comment/WNCommentListCellDelegate.h"
#include "Classes/Comment/WNCommentMeasures.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentReplyCell.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "tests/app/Comment/CommentTestSupport.h"

namespace {

using commentmeasures::H;
using nlohmann::json;

struct CellDelegate : WNCommentListCellDelegate {
    std::vector<std::string> said;
    void replyComment(const std::string& id, const std::shared_ptr<WNCommentModel>&) override {
        said.push_back("reply " + id);
    }
    void likeComment(const std::string& id, bool isLike) override { said.push_back("like " + id); }
    void updateCells(const std::string& id, bool showMore) override {
        said.push_back(std::string(showMore ? "expand " : "collapse ") + id);
    }
    void commentListCellShowTip(const std::string& tip) override { said.push_back("tip " + tip); }
};

json comment(int id, int replies) {
    json object = {{"comment_id", id},
                   {"content", "评论" + std::to_string(id)},
                   {"create_time", "0"},
                   {"support_count", "not a number"},
                   {"passport", {{"nickname", "作者"}, {"isv_refer_id", "u9"}}},
                   {"comments", json::array()}};
    for (int r = 1; r <= replies; ++r) {
        // The third reply answers the first.
        object["comments"].push_back(
            {{"comment_id", id * 10 + r},
             {"reply_id", r == 3 ? id * 10 + 1 : id},
             {"content", "回复" + std::to_string(r)},
             {"passport", {{"nickname", "R" + std::to_string(r)}, {"isv_refer_id", r == 2 ? "me" : "other"}}}});
    }
    return object;
}

class CommentCellsTest : public livetest::LiveStoreTest {
protected:
    void TearDown() override {
        commenttest::forgetUsers();
        LiveStoreTest::TearDown();
    }
    std::shared_ptr<WNCommentListCell> fill(const json& object) {
        model = WNCommentModel::commentModelWithDictionary(object);
        cell->setDelegate(&delegate);
        cell->refreshSelfContent(model);
        return cell;
    }
    std::string footerTitle() { return cell->footerBtn()->currentTitle(); }

    std::shared_ptr<WNCommentListCell> cell =
        std::make_shared<WNCommentListCell>(ui::TableViewCellStyle::Default, 600, WNCommentListCell::kReuseIdentifier);
    std::shared_ptr<WNCommentModel> model;
    CellDelegate delegate;
};

TEST_F(CommentCellsTest, FourRepliesShowThreeUntilExpanded) {
    fill(comment(1, 4));
    EXPECT_EQ(cell->showReply().size(), 3u);
    EXPECT_EQ(cell->replyCount()->text(), "4") << "the loaded replies are counted";
    ASSERT_TRUE(cell->footerBtn());
    EXPECT_EQ(footerTitle(), "展开");
    const double collapsed = WNCommentListCell::refreshSelfHeight(*model, 600);
    cell->footerBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(footerTitle(), "收起");
    EXPECT_TRUE(model->isAllShow());
    EXPECT_EQ(delegate.said, std::vector<std::string>{"expand 1"});
    cell->refreshSelfContent(model);
    EXPECT_EQ(cell->showReply().size(), 4u);
    EXPECT_GT(WNCommentListCell::refreshSelfHeight(*model, 600), collapsed);
    // A reused cell filled with a collapsed record reads "展开" again.
    fill(comment(2, 5));
    EXPECT_EQ(footerTitle(), "展开");

    fill(comment(3, 3));
    EXPECT_EQ(cell->showReply().size(), 3u);
    EXPECT_EQ(cell->tableview()->tableFooterView(), nullptr) << "three replies need no footer";
}

TEST_F(CommentCellsTest, RowHeightsComeFromTheRecordAlone) {
    fill(comment(1, 0));
    const double text =
        WNPasteLabel::suitSizeWithContent("评论1", 600 - commentmeasures::W(56), ui::Font::systemFont(14)).height;
    const double expected = H(18) + commentmeasures::lineHeight(13) + H(12) + text + H(12) + H(17) + H(21) + H(0.5);
    EXPECT_DOUBLE_EQ(WNCommentListCell::refreshSelfHeight(*model, 600), expected);
    EXPECT_EQ(cell->tableview()->frame().size.width, 0);
}

TEST_F(CommentCellsTest, RepliesNameWhomTheyAnswerAndOwnRepliesCannotBeAnswered) {
    supporttest::signIn("me");
    fill(comment(1, 3));
    auto table = cell->tableview();
    auto third =
        std::dynamic_pointer_cast<WNCommentReplyCell>(cell->cellForRowAtIndexPath(*table, ui::IndexPath::forRow(2, 0)));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->nickName()->attributedText()->string(), "R3回复R1");
    auto first =
        std::dynamic_pointer_cast<WNCommentReplyCell>(cell->cellForRowAtIndexPath(*table, ui::IndexPath::forRow(0, 0)));
    EXPECT_EQ(first->nickName()->text(), "R1");

    cell->didSelectRowAtIndexPath(*table, ui::IndexPath::forRow(1, 0));  // my own reply
    cell->didSelectRowAtIndexPath(*table, ui::IndexPath::forRow(0, 0));
    cell->replyBtnTouched();
    EXPECT_EQ(delegate.said, (std::vector<std::string>{"tip 不能回复自己", "reply 11", "reply 1"}));
}

TEST_F(CommentCellsTest, ALikeCountsOnce) {
    fill(comment(1, 0));
    cell->likeBtnTouched();
    cell->likeBtnTouched();
    EXPECT_EQ(cell->likeCountLabel()->text(), "1") << "a count that is no number starts from 0";
    EXPECT_TRUE(cell->likeBtn()->isSelected());
    EXPECT_EQ(delegate.said, std::vector<std::string>{"like 1"});
}

TEST_F(CommentCellsTest, SmallViewsShowTheirCounts) {
    WNCommentHeaderView header(true, 500);
    EXPECT_DOUBLE_EQ(header.frame().size.height, H(43.5));
    header.setCommentCount(12);
    EXPECT_EQ(header.commentCountLabel()->text(), "共12条");
    EXPECT_EQ(WNCommentHeaderView(false, 500).frame().size.height, 0);

    auto button = WNCommentButton::buttonWithType(ui::ButtonType::Custom);
    for (long count : {0L, 7L, -3L}) {
        button->setCommentCount(count);
        EXPECT_EQ(button->countLabel()->isHidden(), count == 0);
        EXPECT_EQ(button->countLabel()->text(), std::to_string(count));
    }
}

}  // namespace
