#include "Classes/Live/WNCalendarView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/NSDatePXCalendar.h"
#include "Classes/Live/WNCalendarCell.h"
#include "NetworkService/API/WNHallMatchAPI.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

using foundation::Date;

namespace {

std::string monthKey(Date date) { return NSDatePXCalendar::pxc_dateStringWithFormat(date, "yyyyMM"); }

// The title of one month section.
class MonthHeader : public ui::CollectionViewReusableView {
public:
    explicit MonthHeader(std::string identifier) : ui::CollectionViewReusableView(std::move(identifier)) {
        title_->setFont(ui::Font::boldSystemFont(17));
        title_->setTextAlignment(ui::TextAlignment::Center);
        addSubview(title_);
    }
    void setMonth(Date month) { title_->setText(NSDatePXCalendar::pxc_dateStringWithFormat(month, "yyyy年M月")); }
    void layoutSubviews() override {
        ui::CollectionViewReusableView::layoutSubviews();
        title_->setFrame(bounds());
    }

private:
    std::shared_ptr<ui::Label> title_ = std::make_shared<ui::Label>();
};

}  // namespace

std::shared_ptr<WNCalendarView> WNCalendarView::create() {
    std::shared_ptr<WNCalendarView> view(new WNCalendarView());
    view->build();
    return view;
}

WNCalendarView::WNCalendarView() = default;

WNCalendarView::~WNCalendarView() {
    for (auto& [month, request] : pending_) request->stop();
}

void WNCalendarView::build() {
    setBackgroundColor(ui::Color::whiteColor());
    todayLabel_ = std::make_shared<ui::Label>();
    todayLabel_->setFont(ui::Font::systemFont(15));
    addSubview(todayLabel_);
    todayButton_ = std::make_shared<ui::Button>();
    todayButton_->setTitle("今天");
    todayButton_->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"));
    todayButton_->addTarget(
        this, [this](ui::Control&) { todayAction(); }, ui::ControlEvent::TouchUpInside);
    addSubview(todayButton_);

    calendar_ = std::make_shared<PXCalendarView>();
    calendar_->calendarStyle = PXCalendarView::kMonthStyle;
    calendar_->headerSize = {0, kMonthHeaderHeight};
    auto self = std::static_pointer_cast<WNCalendarView>(shared_from_this());
    calendar_->dataSource = std::shared_ptr<PXCalendarViewDataSource>(self, this);
    calendar_->delegate = std::shared_ptr<PXCalendarViewDelegate>(self, this);
    calendar_->collectionView()->registerClass<WNCalendarCell>(kCellIdentifier);
    calendar_->collectionView()->registerSupplementaryClass<MonthHeader>(ui::kCollectionElementKindSectionHeader,
                                                                         kHeaderIdentifier);
    addSubview(calendar_);
}

void WNCalendarView::layoutSubviews() {
    ui::View::layoutSubviews();
    ui::Size size = bounds().size;
    todayLabel_->setFrame({20, 0, size.width - 120, kTopBarHeight});
    todayButton_->setFrame({size.width - 90, 0, 80, kTopBarHeight});
    calendar_->setFrame({0, kTopBarHeight, size.width, size.height - kTopBarHeight});
    calendar_->headerSize = {size.width, kMonthHeaderHeight};
}

void WNCalendarView::setMenuItem(std::shared_ptr<MenuItem> menuItem) {
    if (menuItem == menuItem_) return;
    menuItem_ = std::move(menuItem);
    for (auto& [month, request] : pending_) request->stop();
    pending_.clear();
    monthCounts_.clear();
}

void WNCalendarView::reloadData() {
    calendar_->reloadData();
    updateTodayLabel();
    requestMonthIfNeeded(Date::now());
}

const std::vector<int64_t>* WNCalendarView::countsOfMonth(Date date) const {
    auto held = monthCounts_.find(monthKey(date));
    return held == monthCounts_.end() ? nullptr : &held->second;
}

void WNCalendarView::requestMonthIfNeeded(Date date) {
    std::string key = monthKey(date);
    if (monthCounts_.count(key) || pending_.count(key)) return;
    auto self = std::static_pointer_cast<WNCalendarView>(shared_from_this());
    auto request = WNRequest::createRequestWithDelegate<WNHallMatchAPI>(std::shared_ptr<RequestCallBackDelegate>(self, this));
    request->setMenuItem(menuItem_);
    request->setDate(date);
    pending_[key] = request;
    request->start();
}

void WNCalendarView::requestCallbackSuccess(WNRequest& request) {
    auto* monthRequest = dynamic_cast<WNHallMatchAPI*>(&request);
    if (!monthRequest || !monthRequest->date()) return;
    std::string key = monthKey(*monthRequest->date());
    monthCounts_[key] = monthRequest->counts();
    pending_.erase(key);
    calendar_->collectionView()->reloadData();
    updateTodayLabel();
}

void WNCalendarView::requestCallbackFailure(WNRequest& request) {
    // Not held: the month is asked again when it comes on screen again.
    if (auto* monthRequest = dynamic_cast<WNHallMatchAPI*>(&request); monthRequest && monthRequest->date())
        pending_.erase(monthKey(*monthRequest->date()));
}

void WNCalendarView::updateTodayLabel() {
    Date now = Date::now();
    const auto* counts = countsOfMonth(now);
    int day = NSDatePXCalendar::pxc_day(now);
    int64_t today = counts && static_cast<size_t>(day) <= counts->size() ? (*counts)[day - 1] : 0;
    todayLabel_->setText("今日 " + std::to_string(today) + " 场比赛");
}

void WNCalendarView::todayAction() {
    calendar_->switchToCurrentMonth();
    WNAnalyticsService::appCalendarToday();
}

std::shared_ptr<ui::CollectionViewCell> WNCalendarView::calendarViewCellForItemAtIndexPath(
    PXCalendarView& calendarView, const ui::IndexPath& indexPath, Date cellDate) {
    auto cell = std::dynamic_pointer_cast<WNCalendarCell>(
        calendarView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
    if (!cell) return nullptr;
    Date month = calendarView.monthForSection(indexPath.section);
    if (!NSDatePXCalendar::pxc_isSameMonth(cellDate, month)) {
        cell->setDay(0, std::nullopt, false);
        return cell;
    }
    int day = NSDatePXCalendar::pxc_day(cellDate);
    std::optional<int64_t> count;
    if (const auto* counts = countsOfMonth(month); counts && static_cast<size_t>(day) <= counts->size())
        count = (*counts)[day - 1];
    cell->setDay(day, count, NSDatePXCalendar::pxc_isToday(cellDate));
    return cell;
}

std::shared_ptr<ui::CollectionViewReusableView> WNCalendarView::calendarViewSupplementaryElement(
    PXCalendarView& calendarView, const std::string& kind, const ui::IndexPath& indexPath) {
    auto header = std::dynamic_pointer_cast<MonthHeader>(
        calendarView.collectionView()->dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, indexPath));
    if (header) header->setMonth(calendarView.monthForSection(indexPath.section));
    return header;
}

void WNCalendarView::calendarViewDidEndScrolling(PXCalendarView&, Date currentMonth) {
    WNAnalyticsService::appCalendarChange();
    requestMonthIfNeeded(currentMonth);
}

void WNCalendarView::calendarViewDidSeletedItemAtDate(PXCalendarView&, Date date) {
    const auto* counts = countsOfMonth(date);
    HallInfo item(date, counts ? *counts : std::vector<int64_t>{});
    if (auto listener = delegate.lock()) listener->calendarViewDidSeletItem(*this, item);
}
