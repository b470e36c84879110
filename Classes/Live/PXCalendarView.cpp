#include "Classes/Live/PXCalendarView.h"

#include <algorithm>

#include "Classes/Helpers/Views/UIViewWNUISetting.h"
#include "Classes/Live/PXCalendarFlowLayout.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/LayoutConstraint.h"

using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;

namespace {

// Two week rows: the last day of the second visible row decides the month.
constexpr size_t kVisibleItemsForMonth = 14;

long secondOfDay(const DateComponents& c) { return c.hour * 3600L + c.minute * 60L + c.second; }

}  // namespace

PXCalendarView::PXCalendarView(const ui::Rect& frame) : ui::View(frame) {
    setStartDate(NSDatePXCalendar::pxc_dateByAddingMonths(Date::now(), -3));
    currentMonth_ = startDate_;
    addSubview(collectionView());
    setNeedsUpdateConstraints();
}

PXCalendarView::~PXCalendarView() {
    if (collectionView_) {
        collectionView_->setDataSource(nullptr);
        collectionView_->setDelegate(nullptr);
    }
}

const std::shared_ptr<ui::CollectionView>& PXCalendarView::collectionView() {
    if (!collectionView_) {
        collectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{}, std::make_shared<PXCalendarFlowLayout>());
        collectionView_->setBackgroundColor(ui::Color::whiteColor());
        collectionView_->setShowsVerticalScrollIndicator(false);
        collectionView_->setScrollsToTop(false);
        collectionView_->setDataSource(this);
        collectionView_->setDelegate(this);
    }
    return collectionView_;
}

void PXCalendarView::setStartDate(Date date) { startDate_ = NSDatePXCalendar::pxc_firstDate(date); }

void PXCalendarView::setCurrentMonth(Date date) {
    // Year and month both: January of another year is another month.
    if (NSDatePXCalendar::pxc_isSameMonth(date, currentMonth_)) return;
    currentMonth_ = NSDatePXCalendar::pxc_firstDate(date);
    collectionView()->reloadData();
    if (auto listener = delegate.lock()) listener->calendarViewCurrentMonthDidChange(*this, currentMonth_);
}

void PXCalendarView::updateConstraints() {
    ui::View::updateConstraints();
    removeConstraints(pinning_);
    std::map<std::string, std::shared_ptr<ui::View>> views{{"_collectionView", collectionView()}};
    pinning_ = UIViewWNUISetting::constraintsWithVFL(*this, "H:|-0-[_collectionView]-0-|", views);
    auto vertical = UIViewWNUISetting::constraintsWithVFL(*this, "V:|-0-[_collectionView]-0-|", views);
    pinning_.insert(pinning_.end(), vertical.begin(), vertical.end());
}

void PXCalendarView::layoutSubviews() {
    ui::View::layoutSubviews();
    switchToMonth(Date::now());
}

void PXCalendarView::reloadData() {
    collectionView()->reloadData();
    updateCurrentMonth();
}

void PXCalendarView::switchToCurrentMonth() { switchToMonth(Date::now()); }

void PXCalendarView::switchToMonth(Date date) {
    if (NSDatePXCalendar::pxc_isSameMonth(date, currentMonth_)) return;
    setCurrentMonth(date);
    setStartDate(NSDatePXCalendar::pxc_dateByAddingMonths(date, -3));
    double y = 0;
    if (calendarStyle == kMonthStyle)
        y = weekIntervalFromDate(startDate_, date) * rowHeight() + 3 * headerSize.height;
    else
        y = rowHeight() * (dayIntervalFromDate(startDate_, NSDatePXCalendar::pxc_firstDate(date)) / 7);
    collectionView()->setContentOffset({0, y}, false);
}

void PXCalendarView::switchToNextMonth(bool forward) {
    isClickSwitch_ = true;
    Date target = NSDatePXCalendar::pxc_dateByAddingMonths(currentMonth_, forward ? 1 : -1);
    double y = 0;
    if (calendarStyle == kMonthStyle) {
        y = weekIntervalFromDate(startDate_, target) * rowHeight();
    } else {
        Date firstItem = dateForIndexPath(ui::IndexPath::forItem(0, 0));
        y = rowHeight() * (dayIntervalFromDate(firstItem, NSDatePXCalendar::pxc_firstDate(target)) / 7);
    }
    collectionView()->setContentOffset({0, y}, true);
    isClickSwitch_ = false;
}

std::shared_ptr<ui::CollectionViewCell> PXCalendarView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const ui::IndexPath& indexPath) {
    return collectionView()->dequeueReusableCellWithReuseIdentifier(identifier, indexPath);
}

// ---- date helpers

Date PXCalendarView::monthForSection(int section) const {
    return NSDatePXCalendar::pxc_dateByAddingMonths(startDate_, section);
}

Date PXCalendarView::dateForIndexPath(const ui::IndexPath& indexPath) const {
    Date first = NSDatePXCalendar::pxc_firstDate(monthForSection(indexPath.section));
    int position = NSDatePXCalendar::pxc_weekday(first);
    return NSDatePXCalendar::pxc_dateByAddingDays(first, indexPath.item() - position + 1);
}

long PXCalendarView::indexForDate(Date date) const {
    return dayIntervalFromDate(startDate_, date) + NSDatePXCalendar::pxc_weekday(startDate_) - 1;
}

long PXCalendarView::dayIntervalFromDate(Date from, Date to) const {
    DateComponents a = componentsWithDate(from), b = componentsWithDate(to);
    long days = Calendar::daysFromCivil(b.year, b.month, b.day) - Calendar::daysFromCivil(a.year, a.month, a.day);
    // Whole days only, as a calendar difference counts them.
    if (days > 0 && secondOfDay(b) < secondOfDay(a)) --days;
    if (days < 0 && secondOfDay(b) > secondOfDay(a)) ++days;
    return days;
}

long PXCalendarView::monthIntervalFromDate(Date from, Date to) const {
    DateComponents a = componentsWithDate(from), b = componentsWithDate(to);
    long months = (b.year * 12 + b.month) - (a.year * 12 + a.month);
    auto within = [](const DateComponents& c) { return c.day * 86400L + secondOfDay(c); };
    if (months > 0 && within(b) < within(a)) --months;
    if (months < 0 && within(b) > within(a)) ++months;
    return months;
}

long PXCalendarView::weekCount(Date date) const {
    return NSDatePXCalendar::pxc_weekCount(NSDatePXCalendar::pxc_firstDate(date));
}

long PXCalendarView::weekIntervalFromDate(Date from, Date to) const {
    long months = monthIntervalFromDate(from, to);
    long rows = 0;
    if (months > 0) {
        for (long i = 0; i < months; ++i)
            rows += weekCount(NSDatePXCalendar::pxc_dateByAddingMonths(from, static_cast<int>(i)));
    } else if (months < 0) {
        for (long i = months; i < 0; ++i)
            rows -= weekCount(NSDatePXCalendar::pxc_dateByAddingMonths(from, static_cast<int>(i)));
    }
    return rows;
}

DateComponents PXCalendarView::componentsWithDate(Date date) const { return calendar().components(date); }

// ---- the grid

int PXCalendarView::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return calendarStyle == kMonthStyle ? kMonthsInWindow : 1;
}

int PXCalendarView::numberOfItemsInSection(ui::CollectionView&, int section) {
    if (calendarStyle != kMonthStyle) return kDaysInDayStyle;
    return static_cast<int>(weekCount(monthForSection(section)) * 7);
}

std::shared_ptr<ui::CollectionViewCell> PXCalendarView::cellForItemAtIndexPath(ui::CollectionView&,
                                                                               const ui::IndexPath& indexPath) {
    auto source = dataSource.lock();
    if (!source) return nullptr;
    return source->calendarViewCellForItemAtIndexPath(*this, indexPath, dateForIndexPath(indexPath));
}

std::shared_ptr<ui::CollectionViewReusableView> PXCalendarView::viewForSupplementaryElementOfKind(
    ui::CollectionView&, const std::string& kind, const ui::IndexPath& indexPath) {
    auto source = dataSource.lock();
    if (!source) return nullptr;
    return source->calendarViewSupplementaryElement(*this, kind, indexPath);
}

void PXCalendarView::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
    Date date = dateForIndexPath(indexPath);
    Date month = monthForSection(indexPath.section);
    // A leading or trailing day of a neighbouring month belongs to that month's section.
    if (calendarStyle == kMonthStyle && NSDatePXCalendar::pxc_month(date) != NSDatePXCalendar::pxc_month(month)) return;
    if (auto listener = delegate.lock()) listener->calendarViewDidSeletedItemAtDate(*this, date);
}

std::optional<ui::Size> PXCalendarView::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                               const ui::IndexPath&) {
    return ui::Size{kItemWidth, kItemHeight};
}

std::optional<ui::EdgeInsets> PXCalendarView::insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                     int) {
    return ui::EdgeInsets{kSectionInsetVertical, kSectionInsetHorizontal, kSectionInsetVertical,
                          kSectionInsetHorizontal};
}

std::optional<ui::Size> PXCalendarView::referenceSizeForHeaderInSection(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                        int section) {
    if (headerSize.width != 0 || headerSize.height != 0) return headerSize;
    if (auto listener = delegate.lock())
        if (auto size = listener->calendarViewReferenceSizeForHeaderInSection(*this, section)) return size;
    return ui::Size{};
}

// ---- scrolling

void PXCalendarView::updateCurrentMonth() {
    if (isClickSwitch_ || isVisualDeception_) return;
    auto visible = collectionView()->indexPathsForVisibleItems();
    if (visible.size() < kVisibleItemsForMonth) return;
    std::sort(visible.begin(), visible.end());
    setCurrentMonth(dateForIndexPath(visible[kVisibleItemsForMonth - 1]));
}

void PXCalendarView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    updateCurrentMonth();
    visualDeception(scrollView);
}

void PXCalendarView::visualDeception(ui::ScrollView& scrollView) {
    // The offset set below scrolls again; that turn must not move the window twice.
    if (isVisualDeception_) return;
    double y = scrollView.contentOffset().y;
    double height = scrollView.frame().size.height;
    int step = 0;
    if (y >= 8 * height)
        step = 3;
    else if (y <= 2 * height)
        step = y < 0 ? -5 : -3;
    if (step == 0) return;
    isVisualDeception_ = true;
    if (calendarStyle == kMonthStyle) {
        Date oldStart = startDate_;
        setStartDate(NSDatePXCalendar::pxc_dateByAddingMonths(oldStart, step));
        y -= weekIntervalFromDate(oldStart, startDate_) * rowHeight() + step * headerSize.height;
        scrollView.setContentOffset({0, y}, false);
        collectionView()->reloadData();
    } else {
        Date oldFirst = dateForIndexPath(ui::IndexPath::forItem(0, 0));
        setStartDate(NSDatePXCalendar::pxc_dateByAddingMonths(startDate_, step));
        Date newFirst = dateForIndexPath(ui::IndexPath::forItem(0, 0));
        y -= rowHeight() * (dayIntervalFromDate(oldFirst, newFirst) / 7);
        scrollView.setContentOffset({0, y}, false);
    }
    isVisualDeception_ = false;
}

void PXCalendarView::reportEndOfScrolling() {
    if (auto listener = delegate.lock()) listener->calendarViewDidEndScrolling(*this, currentMonth_);
}

void PXCalendarView::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    if (!willDecelerate) reportEndOfScrolling();
}

void PXCalendarView::scrollViewDidEndDecelerating(ui::ScrollView&) { reportEndOfScrolling(); }
