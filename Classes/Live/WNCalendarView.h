#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Live/HallInfo.h"
#include "Classes/Live/PXCalendarView.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class MenuItem;
class WNCalendarView;
class WNHallMatchAPI;

class WNCalendarViewDelegate {
public:
    virtual ~WNCalendarViewDelegate() = default;
    // A day of a shown month was tapped: its date and its month's counts.
    virtual void calendarViewDidSeletItem(WNCalendarView& calendarView, const HallInfo& item) {}
};

// The match calendar of one menu entry: a month grid whose days show their
// match counts, with today's count and a button back to today above it.
// Each month's counts are asked for once and kept under the month's "yyyyMM".
class WNCalendarView : public ui::View,
                       public PXCalendarViewDataSource,
                       public PXCalendarViewDelegate,
                       public RequestCallBackDelegate {
public:
    static constexpr const char* kCellIdentifier = "calendar.cell.identifier";
    static constexpr const char* kHeaderIdentifier = "calendar.header.identifier";
    static constexpr double kTopBarHeight = 50;
    static constexpr double kMonthHeaderHeight = 36;

    static std::shared_ptr<WNCalendarView> create();
    ~WNCalendarView() override;

    std::weak_ptr<WNCalendarViewDelegate> delegate;
    void setMenuItem(std::shared_ptr<MenuItem> menuItem);
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    // Reloads the grid and today's count, and asks for the current month
    // when its counts are not held.
    void reloadData();

    const std::shared_ptr<PXCalendarView>& calendar() const { return calendar_; }
    const std::shared_ptr<ui::Label>& todayLabel() const { return todayLabel_; }
    const std::shared_ptr<ui::Button>& todayButton() const { return todayButton_; }
    // The counts held for the month of the date; null when not held.
    const std::vector<int64_t>* countsOfMonth(foundation::Date date) const;

    void layoutSubviews() override;
    std::string className() const override { return "WNCalendarView"; }

    // ---- the grid's data source and delegate
    std::shared_ptr<ui::CollectionViewCell> calendarViewCellForItemAtIndexPath(PXCalendarView& calendarView,
                                                                             const ui::IndexPath& indexPath,
                                                                             foundation::Date cellDate) override;
    std::shared_ptr<ui::CollectionViewReusableView> calendarViewSupplementaryElement(
        PXCalendarView& calendarView, const std::string& kind, const ui::IndexPath& indexPath) override;
    void calendarViewDidEndScrolling(PXCalendarView& calendarView, foundation::Date currentMonth) override;
    void calendarViewDidSeletedItemAtDate(PXCalendarView& calendarView, foundation::Date date) override;

    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

private:
    WNCalendarView();
    void build();
    void requestMonthIfNeeded(foundation::Date date);
    void updateTodayLabel();
    void todayAction();

    std::shared_ptr<MenuItem> menuItem_;
    std::shared_ptr<PXCalendarView> calendar_;
    std::shared_ptr<ui::Label> todayLabel_;
    std::shared_ptr<ui::Button> todayButton_;
    std::map<std::string, std::vector<int64_t>> monthCounts_;
    // Requests on their way, by month.
    std::map<std::string, std::shared_ptr<WNHallMatchAPI>> pending_;
};
