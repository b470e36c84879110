#pragma once
#include <memory>
#include <optional>

#include "Classes/Helpers/WNNotificationSubscriber.h"
#include "Classes/Live/HallInfo.h"
#include "Classes/Live/WNCalendarView.h"
#include "platform/ui/ViewController.h"

class MenuItem;
class WNCalendarViewController;

class WNCalendarViewControllerDelegate {
public:
    virtual ~WNCalendarViewControllerDelegate() = default;
    // At the end of the closing animation: the chosen day, none when the
    // page was closed from the background.
    virtual void calendarPageWillDismiss(WNCalendarViewController& page, const std::optional<HallInfo>& selectedItem) {}
};

// The pop-up month calendar of a match tab page: a dark layer over the whole
// screen and a centred calendar panel that springs open from a tenth of its
// size, closing when a day is picked or the dark layer is tapped. Presented
// over full screen, one page per use. Main thread only.
class WNCalendarViewController : public ui::ViewController,
                                 public WNCalendarViewDelegate,
                                 public WNNotificationSubscriber {
public:
    // Points, on every screen size.
    static constexpr double kPanelWidth = 652;
    static constexpr double kPanelHeight = 568;
    static constexpr double kPanelScale = 0.1;

    ~WNCalendarViewController() override;

    void setMenuItem(std::shared_ptr<MenuItem> menuItem);
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    std::weak_ptr<WNCalendarViewControllerDelegate> delegate;
    const std::shared_ptr<WNCalendarView>& calendarView();
    const std::shared_ptr<ui::View>& backgroundView();
    const std::optional<HallInfo>& selectedInfo() const { return selectedInfo_; }
    bool isExpanded() const { return isExpanded_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void updateViewConstraints();

    void showAnimation();
    void hideAnimation();
    void notifyPageWillDismiss();

    void calendarViewDidSeletItem(WNCalendarView& calendarView, const HallInfo& item) override;
    // A push or reminder is about to open a page: close at once, untold.
    void appDidReceiveNotification(const foundation::Notification& notification) override;

private:
    std::shared_ptr<MenuItem> menuItem_;
    std::shared_ptr<WNCalendarView> calendarView_;
    std::shared_ptr<ui::View> backgroundView_;
    std::optional<HallInfo> selectedInfo_;
    bool isExpanded_ = false;
};
