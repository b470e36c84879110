#include "Classes/Live/WNMatchViewController.h"

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Live/WNLiveHallController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Root/WNTabBarController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace {

double hallWidth() { return ui::Screen::main().size().width * 359 / 1024; }

void post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name, nullptr); }

}  // namespace

WNMatchViewController::WNMatchViewController() = default;

WNMatchViewController::~WNMatchViewController() { foundation::RunLoop::main().cancelAll(this); }

void WNMatchViewController::setMenuItem(std::shared_ptr<MenuItem> menuItem) {
    menuItem_ = std::move(menuItem);
    hallController()->setMenuItem(menuItem_);
}

const std::shared_ptr<WNLiveHallController>& WNMatchViewController::hallController() {
    if (!hallController_) {
        hallController_ = std::make_shared<WNLiveHallController>();
        hallController_->delegate = std::shared_ptr<WNLiveHallControllerDelegate>(shared_from_this(), this);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        hallController_->calendarButton()->addTarget(
            this,
            [weak](ui::Control&) {
                if (auto self = std::static_pointer_cast<WNMatchViewController>(weak.lock())) self->calendarAction();
            },
            ui::ControlEvent::TouchUpInside);
    }
    return hallController_;
}

const std::shared_ptr<WNMatchDetailViewController>& WNMatchViewController::detailViewController() {
    if (!detailViewController_) {
        detailViewController_ = std::make_shared<WNMatchDetailViewController>();
        detailViewController_->delegate = std::shared_ptr<WNLiveDViewControllerDelegate>(shared_from_this(), this);
    }
    return detailViewController_;
}

void WNMatchViewController::pausePlayerByAdditionView() {
    if (auto& player = detailViewController()->mediaViewController()) player->pauseByAdditionView();
}

void WNMatchViewController::continuePlayerByAdditionView() {
    if (auto& player = detailViewController()->mediaViewController()) player->playByAdditionView();
}

// ---- life cycle

void WNMatchViewController::viewDidLoad() {
    WNBaseSharedViewController::viewDidLoad();
    UIViewControllerWNUtility::wn_addChildViewController(*this, hallController());
    UIViewControllerWNUtility::wn_addChildViewController(*this, detailViewController());
    view()->setBackgroundColor(ui::Color::whiteColor());
    updateViewConstraints();
}

void WNMatchViewController::updateViewConstraints() {
    if (!isViewLoaded()) return;
    auto page = view();
    detailViewController()->view()->remakeConstraints([&](ui::ConstraintMaker& make) {
        if (layoutStyle_ == WNMatchLayoutStyleFullScreen || layoutStyle_ == WNMatchLayoutStyleTranslation) {
            make.edges().equalTo(page);
        } else {
            make.top().bottom().right().equalTo(page);
            make.left().equalTo(page).offset(hallWidth());
        }
    });
    hallController()->view()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().bottom().equalTo(page);
        make.width().equalTo(hallWidth());
    });
    page->setNeedsLayout();
}

void WNMatchViewController::viewWillAppear(bool animated) {
    WNBaseSharedViewController::viewWillAppear(animated);
    if (layoutStyle_ != WNMatchLayoutStyleFullScreen) UIViewControllerWNUtility::wn_tabBarHidden(*this, false, true);
}

void WNMatchViewController::viewDidAppear(bool animated) {
    WNBaseSharedViewController::viewDidAppear(animated);
    wn_addNotification();
}

void WNMatchViewController::viewDidDisappear(bool animated) {
    WNBaseSharedViewController::viewDidDisappear(animated);
    wn_removeNotification();
    foundation::RunLoop::main().cancelAll(this);
}

void WNMatchViewController::magicPrepareForReuse() {
    hallController()->clearHallData();
    auto& detail = detailViewController();
    detail->view()->setHidden(true);
    detail->resetPageState();
    hallController()->setCanRefresh(true);
    match_.reset();
}

// ---- the hall's choice

void WNMatchViewController::hallViewController(WNLiveHallController&, const std::shared_ptr<Match>& match,
                                               bool manual) {
    // No match is never "the same": the match page hears of an empty day too.
    if (match && match == match_) return;
    auto& loop = foundation::RunLoop::main();
    loop.cancel(foundation::PerformKey{this, "delaySynchronizeMatch", std::nullopt});
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    loop.performAfter({this, "delaySynchronizeMatch", std::nullopt}, kMatchChoiceDelay, [weak] {
        if (auto self = std::static_pointer_cast<WNMatchViewController>(weak.lock())) self->delaySynchronizeMatch();
    });
    match_ = match;
    if (manual) detailViewController()->switchTranslationMode(true);
}

void WNMatchViewController::delaySynchronizeMatch() {
    auto& detail = detailViewController();
    detail->view()->setHidden(false);
    detail->currentPlayerId.reset();
    detail->setMatch(match_);
}

// ---- layouts

void WNMatchViewController::liveDetailDidSwitchTranslationMode(WNMatchDetailViewController& page, bool translated) {
    if (translated) {
        originalStyle_ = layoutStyle_;
        layoutStyle_ = WNMatchLayoutStyleTranslation;
    } else {
        layoutStyle_ = originalStyle_;
    }
    auto arrow = page.arrowImageView();
    auto restore = page.restoreButton();
    arrow->setAlpha(translated ? 0 : 1);
    restore->setAlpha(translated ? 0 : 1);
    updateViewConstraints();
    auto pageView = page.view();
    auto hostView = view();
    ui::View::animate(kSwitchDuration, [=] {
        pageView->layoutIfNeeded();
        hostView->layoutIfNeeded();
        arrow->setAlpha(translated ? 1 : 0);
        restore->setAlpha(translated ? 1 : 0);
    });
}

void WNMatchViewController::liveDetailDidSwitchPlayerMode(WNMatchDetailViewController& page, bool fullScreen) {
    if (fullScreen == isFullScreen) return;
    isFullScreen = fullScreen;
    if (fullScreen) {
        originalStyle_ = layoutStyle_;
        layoutStyle_ = WNMatchLayoutStyleFullScreen;
    } else {
        layoutStyle_ = originalStyle_;
        originalStyle_ = WNMatchLayoutStyleNormal;
    }
    post(kUINotificationForHideCopy);
    if (auto host = delegate.lock()) host->liveMatchViewControllerDidSelectFullScreenMode(fullScreen);
    UIViewControllerWNUtility::wn_tabBarHidden(*this, fullScreen, false);
    updateViewConstraints();
    hallController()->view()->setNeedsLayout();
    std::shared_ptr<ui::View> hostContainer;
    if (auto* host = dynamic_cast<PXMagicViewController*>(ViewControllerMagic::magicController(*this)))
        hostContainer = host->magicView();
    if (hostContainer) hostContainer->setNeedsLayout();
    auto pageContainer = page.magicController()->magicView();
    pageContainer->setNeedsLayout();
    auto* tabs = dynamic_cast<WNTabBarController*>(tabBarController());
    if (tabs) tabs->setIsAnimate(true);
    auto hostView = view();
    auto pageView = page.view();
    std::weak_ptr<ui::ViewController> weakPage = page.weak_from_this();
    ui::View::animate(
        kSwitchDuration,
        [=] {
            if (hostContainer) hostContainer->layoutIfNeeded();
            hostView->layoutIfNeeded();
            pageView->layoutIfNeeded();
            pageContainer->layoutIfNeeded();
        },
        [tabs, weakPage, fullScreen](bool) {
            if (tabs) tabs->setIsAnimate(false);
            auto detail = std::static_pointer_cast<WNMatchDetailViewController>(weakPage.lock());
            if (detail && detail->mediaViewController())
                detail->mediaViewController()->transitionToFullScreenModel(fullScreen);
        });
}

// ---- calendar and overlays

void WNMatchViewController::calendarAction() {
    pausePlayerByAdditionView();
    auto calendar = std::make_shared<WNCalendarViewController>();
    calendar->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    calendar->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    calendar->setMenuItem(menuItem_);
    calendar->delegate = std::shared_ptr<WNCalendarViewControllerDelegate>(shared_from_this(), this);
    post(kKeyboardNeedHideNotification);
    presentViewController(calendar, false);
    WNAnalyticsService::appCalendar();
}

void WNMatchViewController::calendarPageWillDismiss(WNCalendarViewController&, const std::optional<HallInfo>& item) {
    if (auto& player = detailViewController()->mediaViewController()) player->playByAdditionView();
    if (item) hallController()->updateMatchInfo(*item);
}

void WNMatchViewController::mediaPlayerViewControllerAddtionView() {
    // The hall keeps its day and selection for when the page shows again.
    if (isAppear) hallController()->setCanRefresh(false);
}

void WNMatchViewController::liveDetailDidSelectNews(WNMatchDetailViewController&, const std::shared_ptr<News>&) {
    // The news page covers the hall; coming back shows the same day and match.
    hallController()->setCanRefresh(false);
}
