#include "Classes/Live/WNCalendarViewController.h"

#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/TapGestureRecognizer.h"

WNCalendarViewController::~WNCalendarViewController() { wn_removeNotification(); }

void WNCalendarViewController::setMenuItem(std::shared_ptr<MenuItem> menuItem) {
    menuItem_ = std::move(menuItem);
    calendarView()->setMenuItem(menuItem_);
}

const std::shared_ptr<WNCalendarView>& WNCalendarViewController::calendarView() {
    if (!calendarView_) {
        calendarView_ = WNCalendarView::create();
        calendarView_->layer().setCornerRadius(4);
        calendarView_->layer().setMasksToBounds(true);
        calendarView_->delegate = std::shared_ptr<WNCalendarViewDelegate>(shared_from_this(), this);
        calendarView_->setHidden(true);
    }
    return calendarView_;
}

const std::shared_ptr<ui::View>& WNCalendarViewController::backgroundView() {
    if (!backgroundView_) {
        backgroundView_ = std::make_shared<ui::View>();
        backgroundView_->setBackgroundColor(ui::Color::blackColor().withAlpha(0.75));
        backgroundView_->setAlpha(0);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        backgroundView_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
                if (auto self = std::static_pointer_cast<WNCalendarViewController>(weak.lock())) self->hideAnimation();
            }));
    }
    return backgroundView_;
}

void WNCalendarViewController::viewDidLoad() {
    view()->addSubview(backgroundView());
    view()->addSubview(calendarView());
    updateViewConstraints();
}

void WNCalendarViewController::updateViewConstraints() {
    auto page = view();
    backgroundView()->remakeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(page); });
    calendarView()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.width().equalTo(kPanelWidth);
        make.height().equalTo(kPanelHeight);
        make.center().equalTo(page);
    });
    page->setNeedsLayout();
}

void WNCalendarViewController::viewDidAppear(bool) {
    wn_addNotification();
    calendarView()->reloadData();
    showAnimation();
}

void WNCalendarViewController::viewDidDisappear(bool) { wn_removeNotification(); }

void WNCalendarViewController::calendarViewDidSeletItem(WNCalendarView&, const HallInfo& item) {
    selectedInfo_ = item;
    hideAnimation();
}

void WNCalendarViewController::appDidReceiveNotification(const foundation::Notification&) {
    dismissViewController(false);
}

void WNCalendarViewController::notifyPageWillDismiss() {
    if (auto listener = delegate.lock()) listener->calendarPageWillDismiss(*this, selectedInfo_);
}

void WNCalendarViewController::showAnimation() {
    if (isExpanded_) return;
    isExpanded_ = true;
    auto panel = calendarView();
    panel->setHidden(false);
    updateViewConstraints();
    panel->setTransform(ui::AffineTransform::makeScale(kPanelScale, kPanelScale));
    auto background = backgroundView();
    ui::View::animate(0.5, [background] { background->setAlpha(1); });
    auto page = view();
    ui::View::animateWithSpring(0.9, 0, 0.6, 4, 0, [page, panel] {
        page->layoutIfNeeded();
        panel->setAlpha(1);
        panel->setTransform(ui::AffineTransform::identity());
    });
}

void WNCalendarViewController::hideAnimation() {
    if (!isExpanded_) return;
    isExpanded_ = false;
    updateViewConstraints();
    auto background = backgroundView();
    ui::View::animate(0.5, [background] { background->setAlpha(0); });
    auto page = view();
    auto panel = calendarView();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::View::animateWithSpring(
        0.5, 0, 1, 4, 0,
        [page, panel] {
            page->layoutIfNeeded();
            panel->setTransform(ui::AffineTransform::makeScale(kPanelScale, kPanelScale));
            panel->setAlpha(0);
        },
        [weak](bool) {
            auto self = std::static_pointer_cast<WNCalendarViewController>(weak.lock());
            if (!self) return;
            self->notifyPageWillDismiss();
            self->dismissViewController(false);
        });
}
