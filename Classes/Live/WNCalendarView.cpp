#include "Classes/Live/WNCalendarView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNCalendarCell.h"
#include "Classes/Live/WNCalendarHeader.h"
#include "Classes/Live/WNCalendarSectionHeader.h"
#include "Classes/Live/WNWeekView.h"
#include "NetworkService/API/WNHallMatchAPI.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/net/HttpTask.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Color.h"
#include "platform/ui/Screen.h"

using foundation::Date;

std::shared_ptr<WNCalendarView> WNCalendarView::create() {
    std::shared_ptr<WNCalendarView> view(new WNCalendarView());
    view->build();
    return view;
}

WNCalendarView::WNCalendarView() : currentDate_(Date::now()) {}

WNCalendarView::~WNCalendarView() {
    if (matchAPI_) matchAPI_->stop();
}

void WNCalendarView::build() {
    setBackgroundColor(ui::Color::whiteColor());
    headerView_ = ui::make<WNCalendarHeader>();
    headerView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#256494"));
    headerView_->todayButton()->addTarget(
        this, [this](ui::Control&) { todayAction(); }, ui::ControlEvent::TouchUpInside);
    weekView_ = ui::make<WNWeekView>();
    weekView_->setBackgroundColor(ui::Color::whiteColor());

    calendarView_ = std::make_shared<PXCalendarView>();
    calendarView_->setBackgroundColor(ui::Color::whiteColor());
    calendarView_->calendarStyle = PXCalendarView::kMonthStyle;
    calendarView_->headerSize = sectionHeaderSize();
    auto self = std::static_pointer_cast<WNCalendarView>(shared_from_this());
    calendarView_->dataSource = std::shared_ptr<PXCalendarViewDataSource>(self, this);
    calendarView_->delegate = std::shared_ptr<PXCalendarViewDelegate>(self, this);
    const auto& grid = calendarView_->collectionView();
    grid->setBackgroundColor(ui::Color::whiteColor());
    grid->registerClass<WNCalendarCell>(kCellIdentifier);
    grid->registerSupplementaryClass<WNCalendarSectionHeader>(ui::kCollectionElementKindSectionHeader,
                                                              kHeaderIdentifier);

    addSubview(headerView_);
    addSubview(weekView_);
    addSubview(calendarView_);
}

ui::Size WNCalendarView::sectionHeaderSize() { return {ui::Screen::main().bounds().width(), kSectionHeaderHeight}; }

std::string WNCalendarView::monthKey(Date day) { return NSDatePXCalendar::pxc_dateStringWithFormat(day, "yyyyMM"); }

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

void WNCalendarView::reloadData() {
    calendarView_->reloadData();
    headerView_->setMatchCount(matchCountWithDate(Date::now()));
    requestMatchWithDate(Date::now());
}

void WNCalendarView::requestMatchWithDate(Date day) {
    if (const auto* held = countsOfMonth(day); held && !held->empty()) return;
    const auto& request = matchAPI();
    // Scrolling that rests on the month already on its way again waits for
    // that answer instead of asking for the same counts twice.
    if (request->task && !request->task->isFinished() && request->date() &&
        NSDatePXCalendar::pxc_isSameMonth(*request->date(), day))
        return;
    // One request object: another month still on its way is dropped and
    // asked again the next time it is shown.
    request->stop();
    request->setDate(day);
    request->start();
}

const std::vector<int64_t>* WNCalendarView::countsOfMonth(Date day) const {
    auto held = matchInfo_.find(monthKey(day));
    return held == matchInfo_.end() ? nullptr : &held->second;
}

std::optional<int64_t> WNCalendarView::matchCountWithDate(Date day) const {
    const auto* counts = countsOfMonth(day);
    size_t index = static_cast<size_t>(NSDatePXCalendar::pxc_day(day));
    if (!counts || counts->size() < index) return std::nullopt;
    return (*counts)[index - 1];
}

void WNCalendarView::requestCallbackSuccess(WNRequest& request) {
    if (&request != matchAPI_.get() || !matchAPI_->date()) return;
    Date month = *matchAPI_->date();
    matchInfo_[monthKey(month)] = matchAPI_->counts();
    calendarView_->reloadData();
    if (NSDatePXCalendar::pxc_isSameMonth(month, Date::now()))
        headerView_->setMatchCount(matchCountWithDate(Date::now()));
}

void WNCalendarView::todayAction() {
    calendarView_->switchToCurrentMonth();
    // The grid's own move to today's month reports no end of scrolling, so
    // the month the request carried last is asked again here.
    const auto& request = matchAPI();
    if (request->date()) {
        request->stop();
        request->start();
    }
    WNAnalyticsService::appCalendarToday();
}

void WNCalendarView::layoutSubviews() {
    ui::View::layoutSubviews();
    double width = bounds().width();
    headerView_->setFrame({0, 0, width, kHeaderHeight});
    weekView_->setFrame({0, kHeaderHeight, width, kWeekHeight});
    double top = kHeaderHeight + kWeekHeight;
    calendarView_->setFrame({0, top, width, std::max(0.0, bounds().height() - top)});
}

std::shared_ptr<ui::CollectionViewCell> WNCalendarView::calendarViewCellForItemAtIndexPath(
    PXCalendarView& calendarView, const ui::IndexPath& indexPath, Date cellDate) {
    auto cell = std::dynamic_pointer_cast<WNCalendarCell>(
        calendarView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
    if (!cell) return nullptr;
    Date month = calendarView.monthForSection(indexPath.section);
    cell->setNeedHidden(NSDatePXCalendar::pxc_month(cellDate) != NSDatePXCalendar::pxc_month(month));
    cell->updateMatchCount(matchCountWithDate(cellDate), cellDate);
    return cell;
}

std::shared_ptr<ui::CollectionViewReusableView> WNCalendarView::calendarViewSupplementaryElement(
    PXCalendarView& calendarView, const std::string& kind, const ui::IndexPath& indexPath) {
    if (kind != ui::kCollectionElementKindSectionHeader) return nullptr;
    auto header = std::dynamic_pointer_cast<WNCalendarSectionHeader>(
        calendarView.collectionView()->dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, indexPath));
    if (header) header->setMonthDate(calendarView.monthForSection(indexPath.section));
    return header;
}

std::optional<ui::Size> WNCalendarView::calendarViewReferenceSizeForHeaderInSection(PXCalendarView&, long) {
    return sectionHeaderSize();
}

void WNCalendarView::calendarViewDidEndScrolling(PXCalendarView&, Date currentMonth) {
    currentDate_ = currentMonth;
    requestMatchWithDate(currentMonth);
}

void WNCalendarView::calendarViewDidSeletedItemAtDate(PXCalendarView&, Date date) {
    auto listener = delegate.lock();
    if (!listener) return;
    const auto* counts = countsOfMonth(date);
    HallInfo item(date, counts ? *counts : std::vector<int64_t>{});
    listener->calendarViewDidSeletItem(*this, item);
    WNAnalyticsService::appCalendarChange();
}
