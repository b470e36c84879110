#include "apps/wnapp/CommentWalk.h"

#include <iostream>

#include "Classes/Chat/WNChatTitleView.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Comment/WNLiveCommentViewController.h"
#include "Classes/Comment/WNReplyViewController.h"
#include "Classes/Helpers/Paste/PXTextView.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/ViewDump.h"

namespace {
constexpr double kPollSeconds = 0.2;
}  // namespace

CommentWalk::CommentWalk(std::shared_ptr<WNMatchDetailViewController> page, std::string text, double timeout)
    : page_(std::move(page)), text_(std::move(text)), timeout_(timeout) {}

void CommentWalk::start(Done done) {
    done_ = std::move(done);
    startedAt_ = foundation::Clock::wallSeconds();
    // The comments pane slides in beside the page's tabs from the button at
    // the tabs' right end.
    if (!page_->isTranslated()) {
        std::cout << "match page: tapping the comments button" << std::endl;
        page_->translationButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    }
    step();
}

void CommentWalk::printList(const char* what) const {
    auto pane = page_->commentViewController();
    auto list = pane->commentsViewCtrl();
    std::string firsts;
    size_t count = 0;
    for (const auto& comment : list->commentList())
        if (count++ < 3)
            firsts += (firsts.empty() ? "" : " | ") + comment->comment().nickname + ": " + comment->comment().content;
    std::cout << "match page: 评论 " << what << " " << list->commentList().size() << " comments ("
              << pane->titleView()->countLabel()->text() << "): " << firsts << std::endl;
}

void CommentWalk::step() {
    auto pane = page_->commentViewController();
    auto list = pane->commentsViewCtrl();
    if (foundation::Clock::wallSeconds() - startedAt_ > timeout_) return finish(false, "waiting");
    switch (stage_) {
        case Stage::WaitForList:
            if (list && !list->commentList().empty() && !list->isRequesting()) {
                printList("lists");
                std::cout << "match page: tapping the entry bar \"" << WNCommentReplyTool::kPrompt << "\"" << std::endl;
                pane->commentReplyView()->labelTouchUpInside();
                stage_ = Stage::WaitForComposer;
            }
            break;
        case Stage::WaitForComposer:
            if (auto composer = std::dynamic_pointer_cast<WNReplyViewController>(page_->presentedViewController());
                composer && !composer->isBeingPresented()) {
                std::cout << "match page: the composer is open; sending \"" << text_ << "\"" << std::endl;
                composer->textView()->insertText(text_);
                composer->sendAction();
                stage_ = Stage::WaitForPost;
            } else if (page_->presentedViewController() && !composer) {
                return finish(false, "at another page than the composer (a login alert or the bind-phone page)");
            }
            break;
        case Stage::WaitForPost:
            if (list && !list->commentList().empty() && list->commentList()[0]->comment().content == text_ &&
                !list->isRequesting() && !page_->presentedViewController()) {
                printList("shows the new comment on top:");
                stage_ = Stage::WaitForTip;
            }
            break;
        case Stage::WaitForTip: {
            // The picture waits while the tip fades in or out.
            auto tip = postedTip();
            if (tip && tip->presentationAlpha() < 1) break;
            if (tip)
                std::cout << "match page: the tip \"" << tip->labelText() << "\" shows over the comments pane"
                          << std::endl;
            std::cout << "comments pane:" << std::endl << ui::ViewDump::dump(*pane->view()) << std::flush;
            return finish(true, "");
        }
    }
    foundation::RunLoop::main().after(kPollSeconds, [this] { step(); });
}

std::shared_ptr<ui::ProgressHud> CommentWalk::postedTip() const {
    for (const auto& view : page_->commentViewController()->view()->subviews())
        if (auto tip = std::dynamic_pointer_cast<ui::ProgressHud>(view);
            tip && tip->labelText() == WNCommentViewController::kPostedTip)
            return tip;
    return nullptr;
}

void CommentWalk::finish(bool posted, const std::string& where) {
    if (!posted)
        std::cout << "match page: comment walk gave up " << where << " after " << timeout_ << " s" << std::endl;
    if (done_) done_(posted);
}
