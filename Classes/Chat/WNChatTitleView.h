#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui { class Label; }

// The title bar the chat pane and the comments pane share: a title, a
// coloured line under it, a count on the right and a bottom line. The chat
// form reads "聊天" / "共N人", the comment form "评论" / "共N条".
class WNChatTitleView : public ui::View {
public:
    WNChatTitleView();

    void setIsComment(bool isComment);
    bool isComment() const { return isComment_; }
    void setCommentCount(long count);
    long commentCount() const { return commentCount_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNChatTitleView"; }

private:
    bool isComment_ = false;
    long commentCount_ = 0;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> colorLine_;
    std::shared_ptr<ui::Label> countLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};
