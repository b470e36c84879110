#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/ui/View.h"

class HallInfo;
class MenuItem;
class WNCalendarCell;
class WNCalendarHeader;
class WNCalendarSectionHeader;
class WNCalendarView;
class WNHallMatchAPI;
class WNWeekView;

class WNCalendarViewDelegate {
public:
    virtual ~WNCalendarViewDelegate() = default;
    // The user chose a day: the day and its month's counts.
    virtual void calendarViewDidSeletItem(WNCalendarView& view, const HallInfo& item) {}
};

// The match calendar: today's date and number of matches, the weekday row,
// and a month grid whose days carry their number of matches for one live
// hall menu. Counts are asked a month at a time and kept while the view
// lives; a month already known is never asked again. The grid (the month
// calendar widget) is given to the view by its page and calls the
// calendarView... steps below as its data source and delegate.
class WNCalendarView : public ui::View, public RequestCallBackDelegate {
public:
    static constexpr const char* kCellIdentifier = "calendar.cell.identifier";
    static constexpr const char* kHeaderIdentifier = "calendar.header.identifier";

    WNCalendarView();
    ~WNCalendarView() override;

    void setMenuItem(std::shared_ptr<MenuItem> menuItem);
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    std::weak_ptr<WNCalendarViewDelegate> delegate;
    // Each time the page is shown: today's count in the header (none until
    // known) and the current month asked for.
    void reloadData();

    // ---- the grid's calls
    // The month grid placed under the weekday row, with its reload and its
    // move to today's month.
    void setCalendarView(std::shared_ptr<ui::View> grid, std::function<void()> reload,
                         std::function<void()> switchToCurrentMonth);
    // A day cell of the section's month (or of a neighbouring month).
    void calendarViewConfigureCell(WNCalendarCell& cell, foundation::Date cellDate, foundation::Date sectionMonth);
    void calendarViewConfigureSectionHeader(WNCalendarSectionHeader& header, foundation::Date sectionMonth);
    // Screen width × 35.
    ui::Size calendarViewReferenceSizeForHeader() const;
    // The user's scrolling came to rest on this month.
    void calendarViewDidEndScrolling(foundation::Date month);
    void calendarViewDidSeletedItemAtDate(foundation::Date day);

    // ---- own steps
    void requestMatchWithDate(foundation::Date day);
    // The day's count once its month is known and long enough.
    std::optional<int64_t> matchCountWithDate(foundation::Date day) const;
    void todayAction();
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override {}

    void layoutSubviews() override;

    const foundation::Date& currentDate() const { return currentDate_; }
    // Month ("yyyyMM") → counts of its days, day 1 first.
    const std::map<std::string, std::vector<int64_t>>& matchInfo() const { return matchInfo_; }
    const std::shared_ptr<WNHallMatchAPI>& matchAPI();
    const std::shared_ptr<WNCalendarHeader>& headerView() const { return headerView_; }
    const std::shared_ptr<WNWeekView>& weekView() const { return weekView_; }

private:
    static std::string monthKey(foundation::Date day);
    void showTodayCount();

    std::shared_ptr<MenuItem> menuItem_;
    foundation::Date currentDate_;
    std::map<std::string, std::vector<int64_t>> matchInfo_;
    std::shared_ptr<WNHallMatchAPI> matchAPI_;
    std::shared_ptr<WNCalendarHeader> headerView_;
    std::shared_ptr<WNWeekView> weekView_;
    std::shared_ptr<ui::View> calendarView_;
    std::function<void()> reloadGrid_;
    std::function<void()> switchGridToCurrentMonth_;
};
