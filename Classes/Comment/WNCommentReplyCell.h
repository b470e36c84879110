#pragma once
#include <memory>

#include "platform/ui/TableViewCell.h"

class WNCommentModel;
class WNPasteLabel;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// One reply under a comment: avatar, name (or "A回复B" when it answers
// another reply), time and text.
class WNCommentReplyCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "replyCellId";

    WNCommentReplyCell(ui::TableViewCellStyle style, double cellWidth, const std::string& reuseIdentifier);

    static double refreshSelfHeight(const WNCommentModel& reply, const WNCommentModel& topComment, double cellWidth);
    void refreshSelfContent(const std::shared_ptr<WNCommentModel>& reply, const WNCommentModel& topComment);

    const std::shared_ptr<WNCommentModel>& commentModel() const { return commentModel_; }
    const std::shared_ptr<ui::Label>& nickName() const { return nickName_; }
    const std::shared_ptr<ui::Label>& createTime() const { return createTime_; }
    const std::shared_ptr<WNPasteLabel>& content() const { return content_; }
    std::string className() const override { return "WNCommentReplyCell"; }

private:
    double avatarWidth_;
    double cellWidth_;
    std::shared_ptr<ui::ImageView> avatar_;
    std::shared_ptr<ui::Label> nickName_;
    std::shared_ptr<ui::Label> createTime_;
    std::shared_ptr<WNPasteLabel> content_;
    std::shared_ptr<ui::View> line_;
    std::shared_ptr<WNCommentModel> commentModel_;
};
