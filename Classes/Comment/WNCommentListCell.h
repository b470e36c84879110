#pragma once
#include <memory>
#include <vector>

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

class WNCommentListCellDelegate;
class WNCommentModel;
class WNPasteLabel;
namespace ui {
class Button;
class ImageView;
class Label;
class TableView;
}  // namespace ui

// One top-level comment of a comment list: avatar, name, time, text, reply
// and like buttons with their counts, and the replies in a table that does
// not scroll. More than three replies are shown collapsed to three under an
// "展开"/"收起" footer. The height comes from the record alone.
class WNCommentListCell : public ui::TableViewCell, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "commentCellId";
    static constexpr const char* kOwnReplyTip = "不能回复自己";
    static constexpr const char* kExpandTitle = "展开";
    static constexpr const char* kCollapseTitle = "收起";

    WNCommentListCell(ui::TableViewCellStyle style, double cellWidth, const std::string& reuseIdentifier);
    ~WNCommentListCell() override;

    static double refreshSelfHeight(const WNCommentModel& model, double cellWidth);
    // The replies a record shows: all, or the first three while collapsed.
    static std::vector<std::shared_ptr<WNCommentModel>> repliesToShow(const WNCommentModel& model);
    void refreshSelfContent(const std::shared_ptr<WNCommentModel>& model);

    // Not retained: the list outlives its cells.
    void setDelegate(WNCommentListCellDelegate* delegate) { delegate_ = delegate; }
    void setShowType(long type) { showType_ = type; }
    long showType() const { return showType_; }

    void replyBtnTouched();
    void likeBtnTouched();
    void changeReplyCount();

    const std::shared_ptr<WNCommentModel>& commentModel() const { return commentModel_; }
    const std::vector<std::shared_ptr<WNCommentModel>>& showReply() const { return showReply_; }
    const std::shared_ptr<ui::Label>& nickName() const { return nickName_; }
    const std::shared_ptr<WNPasteLabel>& content() const { return content_; }
    const std::shared_ptr<ui::Label>& replyCount() const { return replyCount_; }
    const std::shared_ptr<ui::Label>& likeCountLabel() const { return likeCountLabel_; }
    const std::shared_ptr<ui::Button>& likeBtn() const { return likeBtn_; }
    const std::shared_ptr<ui::Button>& replyBtn() const { return replyBtn_; }
    const std::shared_ptr<ui::TableView>& tableview() const { return tableview_; }
    std::shared_ptr<ui::Button> footerBtn() const { return footerBtn_.lock(); }
    std::string className() const override { return "WNCommentListCell"; }

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void buildViews();
    const std::shared_ptr<ui::View>& footerView();
    void setFooterSelected(bool selected);
    void placeReplies();
    void applyPaneLook();
    double replyCellWidth() const;

    double cellWidth_;
    double textWidth_;
    long showType_ = 0;
    WNCommentListCellDelegate* delegate_ = nullptr;
    std::shared_ptr<WNCommentModel> commentModel_;
    std::vector<std::shared_ptr<WNCommentModel>> showReply_;
    std::shared_ptr<ui::ImageView> avatar_;
    std::shared_ptr<ui::Label> nickName_;
    std::shared_ptr<ui::Label> createTime_;
    std::shared_ptr<WNPasteLabel> content_;
    std::shared_ptr<ui::Button> replyBtn_;
    std::shared_ptr<ui::Label> replyCount_;
    std::shared_ptr<ui::Button> likeBtn_;
    std::shared_ptr<ui::Label> likeCountLabel_;
    std::shared_ptr<ui::TableView> tableview_;
    std::shared_ptr<ui::View> line_;
    std::shared_ptr<ui::View> footerView_;
    std::weak_ptr<ui::Button> footerBtn_;
};
