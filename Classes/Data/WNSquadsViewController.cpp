#include "Classes/Data/WNSquadsViewController.h"

#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"
#include "NetworkService/API/WNSquadsAPI.h"
#include "platform/ui/Screen.h"

namespace {

constexpr double kMainWidth = 575;  // 21 w + 46 w + 508 w

}  // namespace

void WNSquadsViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    listArray_.clear();
    loadMainScrollView();
}

void WNSquadsViewController::loadMainScrollView() {
    view()->setBackgroundColor(ui::Color::whiteColor());
    mainView_ = std::make_shared<WNRefreshScrollView>(view()->bounds(), false, WNRefreshViewTypeHeader);
    mainView_->setTag(kMainViewTag);
    mainView_->setRefreshDelegate(this);
    mainView_->setBackgroundColor(ui::Color::whiteColor());
    mainView_->setShowsVerticalScrollIndicator(false);
    mainView_->setScrollEnabled(true);
    view()->addSubview(mainView_);
    mainView_->setContentSize(view()->frame().size);
}

void WNSquadsViewController::viewWillAppear(bool animated) {
    WNBaseViewController::viewWillAppear(animated);
    if (mainView_) mainView_->setContentOffset({0, 0});
}

void WNSquadsViewController::viewWillLayoutSubviews() {
    if (!mainView_) return;
    double width = ui::wScale(kMainWidth);
    ui::Rect page = view()->bounds();
    mainView_->setFrame({(page.width() - width) / 2, 0, width, page.height()});
}
