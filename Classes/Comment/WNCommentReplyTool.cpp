#include "Classes/Comment/WNCommentReplyTool.h"

#include "Classes/Comment/WNCommentViewController.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNCommentReplyTool::WNCommentReplyTool(bool fullScreen)
    : leftMatgin_(ui::Screen::main().size().width * (fullScreen ? 159.5 : 10) / 1024),
      label_(std::make_shared<ui::Label>()) {
    setBackgroundColor(ui::Color::hex("#fdfdfd"));
    label_->setText("  我来评论......");
    label_->setTextColor(ui::Color::hex("#888b95"));
    label_->setUserInteractionEnabled(true);
    addSubview(label_);
}

std::shared_ptr<WNCommentReplyTool> WNCommentReplyTool::commentReplyToolWithCommentVC(
    const std::shared_ptr<WNCommentViewController>& commentVC, bool fullScreen) {
    auto tool = std::make_shared<WNCommentReplyTool>(fullScreen);
    tool->commentVC = commentVC;
    return tool;
}

void WNCommentReplyTool::labelTouchUpInside() {
    if (auto list = commentVC.lock()) list->commendTopic();
}
