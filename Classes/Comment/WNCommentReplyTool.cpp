#include "Classes/Comment/WNCommentReplyTool.h"

#include "Classes/Comment/WNCommentMeasures.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/Color.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"

using commentmeasures::H;
using commentmeasures::W;

WNCommentReplyTool::WNCommentReplyTool(bool fullScreen)
    : leftMatgin_(W(fullScreen ? 159.5 : 10)),
      label_(std::make_shared<ui::Label>()),
      lineView_(std::make_shared<ui::View>()) {
    setBackgroundColor(ui::Color::hex("#fdfdfd"));
    label_->layer().setCornerRadius(W(4));
    label_->layer().setMasksToBounds(true);
    label_->layer().setBorderWidth(W(0.5));
    label_->layer().setBorderColor(ui::Color::hex("#abadb2"));
    label_->setTextColor(ui::Color::hex("#888b95"));
    label_->setText(kPrompt);
    label_->setUserInteractionEnabled(true);
    label_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { labelTouchUpInside(); }));
    addSubview(label_);
    lineView_->setBackgroundColor(ui::Color::hex("#abadb2"));
    addSubview(lineView_);
}

std::shared_ptr<WNCommentReplyTool> WNCommentReplyTool::commentReplyToolWithCommentVC(
    const std::shared_ptr<WNCommentViewController>& commentVC, bool fullScreen) {
    auto tool = std::make_shared<WNCommentReplyTool>(fullScreen);
    tool->commentVC = commentVC;
    return tool;
}

void WNCommentReplyTool::labelTouchUpInside() {
    if (auto list = commentVC.lock()) list->commendTopic();
    WNAnalyticsService::appCommentEnter();
}

void WNCommentReplyTool::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    lineView_->setFrame({0, 0, size.width, H(0.5)});
    const double boxHeight = H(36);
    label_->setFrame({leftMatgin_, (size.height - boxHeight) / 2, size.width - 2 * leftMatgin_, boxHeight});
}

void WNCommentReplyTool::pinColumnAboveBar(const std::shared_ptr<ui::View>& page,
                                           const std::shared_ptr<ui::View>& column,
                                           const std::shared_ptr<WNCommentReplyTool>& bar, double columnTop) {
    const bool barShown = bar && !bar->isHidden();
    if (barShown) {
        const double height = ui::hScale(50);
        bar->remakeConstraints([&](ui::ConstraintMaker& make) {
            make.left().right().bottom().equalTo(page);
            make.height().equalTo(height);
        });
    }
    column->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(page).offset(columnTop);
        make.left().right().equalTo(page);
        if (barShown)
            make.bottom().equalTo(ui::topOf(bar));
        else
            make.bottom().equalTo(page);
    });
}
