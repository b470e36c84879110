#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Live/HallInfo.h"
#include "Classes/Live/PXCalendarView.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/ui/View.h"

class MenuItem;
class WNCalendarHeader;
class WNCalendarView;
class WNHallMatchAPI;
class WNWeekView;

class WNCalendarViewDelegate {
public:
    virtual ~WNCalendarViewDelegate() = default;
    // The user chose a day: the day and its month's counts.
    virtual void calendarViewDidSeletItem(WNCalendarView& calendarView, const HallInfo& item) {}
};

// The match calendar of one live-hall menu entry: today's date and number
// of matches on top, the weekday row, and a month grid whose days carry
// their number of matches. Counts are asked a month at a time through one
// request and kept under the month's "yyyyMM" while the view lives; a month
// already known is never asked again. Main thread only.
class WNCalendarView : public ui::View,
                       public PXCalendarViewDataSource,
                       public PXCalendarViewDelegate,
                       public RequestCallBackDelegate {
public:
    static constexpr const char* kCellIdentifier = "calendar.cell.identifier";
    static constexpr const char* kHeaderIdentifier = "calendar.header.identifier";
    static constexpr double kHeaderHeight = 66;
    static constexpr double kWeekHeight = 37;
    static constexpr double kSectionHeaderHeight = 35;

    static std::shared_ptr<WNCalendarView> create();
    ~WNCalendarView() override;

    std::weak_ptr<WNCalendarViewDelegate> delegate;
    // Also becomes the filter of the count request.
    void setMenuItem(std::shared_ptr<MenuItem> menuItem);
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    // Each time the page is shown: the grid reloaded, today's count in the
    // header (none until known) and the current month asked for.
    void reloadData();

    // Asks for the month of the day unless its counts are held; a month on
    // its way is dropped for the new one.
    void requestMatchWithDate(foundation::Date day);
    // The day's count once its month is known and long enough.
    std::optional<int64_t> matchCountWithDate(foundation::Date day) const;
    // The counts held for the month of the day, day 1 first; null when not held.
    const std::vector<int64_t>* countsOfMonth(foundation::Date day) const;
    // Target of the header's today button.
    void todayAction();

    // The month last scrolled to (today at creation).
    const foundation::Date& currentDate() const { return currentDate_; }
    // Month ("yyyyMM") → counts of its days, day 1 first.
    const std::map<std::string, std::vector<int64_t>>& matchInfo() const { return matchInfo_; }
    const std::shared_ptr<WNHallMatchAPI>& matchAPI();
    const std::shared_ptr<WNCalendarHeader>& headerView() const { return headerView_; }
    const std::shared_ptr<WNWeekView>& weekView() const { return weekView_; }
    const std::shared_ptr<PXCalendarView>& calendarView() const { return calendarView_; }

    void layoutSubviews() override;
    std::string className() const override { return "WNCalendarView"; }

    // ---- the grid's data source and delegate
    std::shared_ptr<ui::CollectionViewCell> calendarViewCellForItemAtIndexPath(PXCalendarView& calendarView,
                                                                               const ui::IndexPath& indexPath,
                                                                               foundation::Date cellDate) override;
    std::shared_ptr<ui::CollectionViewReusableView> calendarViewSupplementaryElement(
        PXCalendarView& calendarView, const std::string& kind, const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> calendarViewReferenceSizeForHeaderInSection(PXCalendarView& calendarView,
                                                                        long section) override;
    void calendarViewDidEndScrolling(PXCalendarView& calendarView, foundation::Date currentMonth) override;
    void calendarViewDidSeletedItemAtDate(PXCalendarView& calendarView, foundation::Date date) override;

    void requestCallbackSuccess(WNRequest& request) override;
    // The month stays without counts and is asked again when next shown.
    void requestCallbackFailure(WNRequest& request) override {}

private:
    WNCalendarView();
    void build();
    static std::string monthKey(foundation::Date day);
    // Screen width × the section header's height.
    static ui::Size sectionHeaderSize();

    std::shared_ptr<MenuItem> menuItem_;
    foundation::Date currentDate_;
    std::map<std::string, std::vector<int64_t>> matchInfo_;
    std::shared_ptr<WNHallMatchAPI> matchAPI_;
    std::shared_ptr<WNCalendarHeader> headerView_;
    std::shared_ptr<WNWeekView> weekView_;
    std::shared_ptr<PXCalendarView> calendarView_;
};
