#include "Classes/Live/WNLiveActionViewController.h"

#include "Classes/Live/WNLiveActionVsView.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

void WNLiveActionViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::whiteColor());
    headerView_ = ui::make<WNLiveActionVsView>(match_);
    headerView_->setHidden(!match_);
    view()->addSubview(headerView_);
}

void WNLiveActionViewController::viewWillLayoutSubviews() {
    if (!headerView_) return;
    headerView_->setFrame({0, 0, view()->bounds().size.width, WNLiveActionVsView::liveActionVsViewHeight()});
}

void WNLiveActionViewController::setMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    if (!headerView_) return;
    headerView_->setHidden(!match_);
    if (match_) headerView_->refreshView(match_);
}
