#include "Classes/Live/WNCalendarSectionHeader.h"

#include "Classes/Live/WNCalendarColours.h"
#include "Classes/Live/WNWeekView.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

WNCalendarSectionHeader::WNCalendarSectionHeader(std::string reuseIdentifier)
    : ui::CollectionViewReusableView(std::move(reuseIdentifier)) {
    titleLabel_ = ui::make<ui::Label>();
    titleLabel_->setFont(ui::Font::systemFont(18));
    titleLabel_->setTextColor(WNCalendarColours::withMatches());
    titleLabel_->setTextAlignment(ui::TextAlignment::Left);
    addSubview(titleLabel_);
}

const std::vector<std::string>& WNCalendarSectionHeader::monthList() {
    static const std::vector<std::string> names = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                                   "七月", "八月", "九月", "十月", "十一月", "十二月"};
    return names;
}

void WNCalendarSectionHeader::setMonthDate(foundation::Date month) {
    monthDate_ = month;
    titleLabel_->setText(monthList().at(static_cast<size_t>(NSDatePXCalendar::pxc_month(month) - 1)));
    setNeedsLayout();
}

void WNCalendarSectionHeader::layoutSubviews() {
    int firstWeekday = NSDatePXCalendar::pxc_weekday(NSDatePXCalendar::pxc_firstDate(monthDate_));
    double x = WNWeekView::columnX(firstWeekday - 1, bounds().width());
    titleLabel_->setFrame({x, 0, WNWeekView::kColumnWidth, bounds().height()});
}
