#include "Classes/Comment/WNCommentViewController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace {
// The list's first height: the empty-list picture, its margin and the
// header's line, in design units of a 768-point-high screen.
double initialHeight() {
    const double screenHeight = ui::Screen::main().size().height;
    return screenHeight * 145.5 / 768;
}
}  // namespace

WNCommentViewController::WNCommentViewController(double contentWidth, bool showHeader)
    : width_(contentWidth), showHeader_(showHeader), height_(initialHeight()),
      topLine_(std::make_shared<ui::View>()) {}

void WNCommentViewController::viewDidLoad() {
    view()->addSubview(topLine_);
    reportLoaded();
}

void WNCommentViewController::refreshComment() { reportLoaded(); }

void WNCommentViewController::commendTopic() {}

void WNCommentViewController::startFootRefreshToDoWithBlock(std::function<void()> done) {
    if (done) done();
}

void WNCommentViewController::reportLoaded() {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    delegate->commentViewFinishLoad(height_);
    delegate->commentViewFinishLoadCommentHaveComment(commentCount_ > 0);
}
