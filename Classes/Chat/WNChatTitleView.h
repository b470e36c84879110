#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

// The title bar the chat pane and the comments pane share: an accent bar, a
// title, a count right after it and a bottom hairline. The chat form reads
// "聊天" / "共N人", the comment form "评论" / "共N条"; the last count set
// decides the text. No background of its own: it shows its owner's.
class WNChatTitleView : public ui::View {
public:
    WNChatTitleView();

    void setIsComment(bool isComment);
    bool isComment() const { return isComment_; }
    void setCommentCount(long count);
    // The users online in the room.
    void setUserNumber(long count);
    long userNumber() const { return userNumber_; }
    long commentCount() const { return commentCount_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<ui::View>& verLine() const { return colorLine_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNChatTitleView"; }

private:
    void showCount(const std::string& text);

    bool isComment_ = false;
    long commentCount_ = 0;
    long userNumber_ = 0;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> colorLine_;
    std::shared_ptr<ui::Label> countLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};
