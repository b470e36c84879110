#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/WNNotificationSubscriber.h"
#include "Classes/Live/HallInfo.h"
#include "Classes/Live/WNHallMatchViewControllerDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"

namespace ui {
class Button;
}
class MenuItem;
class WNDateInfo;
class WNHallMatchAPI;
class WNLiveHallControllerDelegate;

// The left column of a live-tab page: a bar of day tabs and one day page per
// tab. The days are those of the current month with episodes, plus today,
// widened by the nearest earlier or later month with episodes when today sits
// at an edge of the month's list; a month picked in the calendar replaces them.
class WNLiveHallController : public PXMagicViewController,
                             public WNHallMatchViewControllerDelegate,
                             public RequestCallBackDelegate,
                             public WNNotificationSubscriber {
public:
    // At most this many further months are asked, one after the other, when
    // the nearest earlier (later) month has no episode.
    static constexpr long kMaxMonthSteps = 4;

    WNLiveHallController();
    ~WNLiveHallController() override;

    std::weak_ptr<WNLiveHallControllerDelegate> delegate;

    bool canRefresh() const { return canRefresh_; }
    void setCanRefresh(bool canRefresh);
    void setMenuItem(std::shared_ptr<MenuItem> menuItem);
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    void updateMatchInfo(const HallInfo& hallInfo);
    void clearHallData();
    const std::shared_ptr<ui::Button>& calendarButton() const { return calendarButton_; }

    const std::vector<std::shared_ptr<WNDateInfo>>& dateList() const { return dateList_; }
    const std::optional<HallInfo>& hallInfo() const { return hallInfo_; }
    const std::shared_ptr<WNHallMatchAPI>& matchAPI();
    const std::shared_ptr<WNHallMatchAPI>& preMatchAPI();
    const std::shared_ptr<WNHallMatchAPI>& nextMatchAPI();

    // The day tabs of a month's counts: days with episodes, and today in the current month.
    static std::vector<std::shared_ptr<WNDateInfo>> composeMathItems(const std::vector<int64_t>& counts,
                                                                     foundation::Date selectedDate);
    // Index of the tab of the date's day; none when the day has no tab.
    std::optional<size_t> pageIndexWithDate(foundation::Date date) const;
    void switchToToday();

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- container
    std::vector<std::string> categoryNamesForMagicView(PXMagicView& magicView) override;
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& magicView, size_t index) override;
    std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& magicView, size_t index) override;

    void hallMatchPage(WNHallMatchViewController& page, const std::shared_ptr<Match>& match, bool manual) override;
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;
    void networkChanged(long status) override;

private:
    std::shared_ptr<WNHallMatchAPI> makeMonthRequest();
    void requstCurrentMonthMatch();
    void requstPreviousMonthMatch();
    void requstNextMonthMatch();
    void currentMonthAnswered(WNHallMatchAPI& request);
    // An earlier (step -1) or later (step 1) month answered.
    void neighbourMonthAnswered(WNHallMatchAPI& request, int step);
    void reloadMagicData();
    std::shared_ptr<ui::View> ownerView();

    bool canRefresh_ = true;
    std::shared_ptr<MenuItem> menuItem_;
    std::vector<std::shared_ptr<WNDateInfo>> dateList_;
    std::optional<HallInfo> hallInfo_;
    std::shared_ptr<WNHallMatchAPI> matchAPI_;
    std::shared_ptr<WNHallMatchAPI> preMatchAPI_;
    std::shared_ptr<WNHallMatchAPI> nextMatchAPI_;
    std::shared_ptr<ui::Button> calendarButton_;
    std::shared_ptr<ui::View> separatorView_;
};
