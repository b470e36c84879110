#include "Classes/Live/WNCalendarView.h"

#include "Classes/Live/HallInfo.h"
#include "Classes/Live/NSDatePXCalendar.h"
#include "Classes/Live/WNCalendarCell.h"
#include "Classes/Live/WNCalendarHeader.h"
#include "Classes/Live/WNCalendarSectionHeader.h"
#include "Classes/Live/WNWeekView.h"
#include "NetworkService/API/WNHallMatchAPI.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Screen.h"

namespace {

constexpr double kHeaderHeight = 66;
constexpr double kWeekHeight = 37;

}  // namespace

WNCalendarView::WNCalendarView() : currentDate_(foundation::Date::now()) {
    headerView_ = ui::make<WNCalendarHeader>();
    headerView_->setBackgroundColor(ui::Color::rgb(0x25, 0x64, 0x94));
    headerView_->todayButton()->addTarget(
        this, [this](ui::Control&) { todayAction(); }, ui::ControlEvent::TouchUpInside);
    weekView_ = ui::make<WNWeekView>();
    weekView_->setBackgroundColor(ui::Color::whiteColor());
    addSubview(headerView_);
    addSubview(weekView_);
}

WNCalendarView::~WNCalendarView() = default;

std::string WNCalendarView::monthKey(foundation::Date day) {
    return NSDatePXCalendar::pxc_dateStringWithFormat(day, "yyyyMM");
}

const std::shared_ptr<WNHallMatchAPI>& WNCalendarView::matchAPI() {
    if (!matchAPI_) {
        auto self = std::static_pointer_cast<WNCalendarView>(shared_from_this());
        matchAPI_ =
            WNRequest::createRequestWithDelegate<WNHallMatchAPI>(std::shared_ptr<RequestCallBackDelegate>(self, this));
    }
    return matchAPI_;
}

void WNCalendarView::setMenuItem(std::shared_ptr<MenuItem> menuItem) {
    menuItem_ = std::move(menuItem);
    matchAPI()->setMenuItem(menuItem_);
}

void WNCalendarView::setCalendarView(std::shared_ptr<ui::View> grid, std::function<void()> reload,
                                     std::function<void()> switchToCurrentMonth) {
    if (calendarView_) calendarView_->removeFromSuperview();
    calendarView_ = std::move(grid);
    reloadGrid_ = std::move(reload);
    switchGridToCurrentMonth_ = std::move(switchToCurrentMonth);
    if (calendarView_) addSubview(calendarView_);
    setNeedsLayout();
}

void WNCalendarView::reloadData() {
    if (reloadGrid_) reloadGrid_();
    headerView_->setMatchCount(matchCountWithDate(foundation::Date::now()));
    requestMatchWithDate(foundation::Date::now());
}

void WNCalendarView::requestMatchWithDate(foundation::Date day) {
    auto known = matchInfo_.find(monthKey(day));
    if (known != matchInfo_.end() && !known->second.empty()) return;
    // One request object: asking for another month drops the one on its way.
    matchAPI()->stop();
    matchAPI()->setDate(day);
    matchAPI()->start();
}

std::optional<int64_t> WNCalendarView::matchCountWithDate(foundation::Date day) const {
    auto known = matchInfo_.find(monthKey(day));
    if (known == matchInfo_.end()) return std::nullopt;
    size_t index = static_cast<size_t>(NSDatePXCalendar::pxc_day(day));
    if (known->second.size() < index) return std::nullopt;
    return known->second[index - 1];
}

void WNCalendarView::requestCallbackSuccess(WNRequest& request) {
    if (&request != matchAPI_.get() || !matchAPI_->date()) return;
    foundation::Date month = *matchAPI_->date();
    matchInfo_[monthKey(month)] = matchAPI_->counts();
    if (reloadGrid_) reloadGrid_();
    if (NSDatePXCalendar::pxc_isSameMonth(month, foundation::Date::now())) showTodayCount();
}

void WNCalendarView::showTodayCount() { headerView_->setMatchCount(matchCountWithDate(foundation::Date::now())); }

void WNCalendarView::calendarViewConfigureCell(WNCalendarCell& cell, foundation::Date cellDate,
                                               foundation::Date sectionMonth) {
    cell.setNeedHidden(!NSDatePXCalendar::pxc_isSameMonth(cellDate, sectionMonth));
    cell.updateMatchCount(matchCountWithDate(cellDate), cellDate);
}

void WNCalendarView::calendarViewConfigureSectionHeader(WNCalendarSectionHeader& header,
                                                        foundation::Date sectionMonth) {
    header.setMonthDate(sectionMonth);
}

ui::Size WNCalendarView::calendarViewReferenceSizeForHeader() const {
    return {ui::Screen::main().bounds().width(), 35};
}

void WNCalendarView::calendarViewDidEndScrolling(foundation::Date month) {
    currentDate_ = month;
    requestMatchWithDate(month);
}

void WNCalendarView::calendarViewDidSeletedItemAtDate(foundation::Date day) {
    auto target = delegate.lock();
    if (!target) return;
    auto known = matchInfo_.find(monthKey(day));
    HallInfo item(day, known == matchInfo_.end() ? std::vector<int64_t>{} : known->second);
    target->calendarViewDidSeletItem(*this, item);
    WNAnalyticsService::appCalendarChange();
}

void WNCalendarView::todayAction() {
    if (switchGridToCurrentMonth_) switchGridToCurrentMonth_();
    // The grid's own move to today's month reports no scroll end, so the
    // month the request carried last is asked again here.
    if (matchAPI()->date()) {
        matchAPI()->stop();
        matchAPI()->start();
    }
    WNAnalyticsService::appCalendarToday();
}

void WNCalendarView::layoutSubviews() {
    double width = bounds().width();
    headerView_->setFrame({0, 0, width, kHeaderHeight});
    weekView_->setFrame({0, kHeaderHeight, width, kWeekHeight});
    if (calendarView_) {
        double top = kHeaderHeight + kWeekHeight;
        calendarView_->setFrame({0, top, width, std::max(0.0, bounds().height() - top)});
    }
}
