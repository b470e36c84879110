#include "Classes/Live/WNWeekView.h"

#include "Classes/Live/WNCalendarColours.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {

constexpr double kSideMargin = 13;

}  // namespace

WNWeekView::WNWeekView() {
    loadAllWeekItems();
    separatorView_ = ui::make<ui::View>();
    separatorView_->setBackgroundColor(ui::Color::whiteColor());
    addSubview(separatorView_);
}

double WNWeekView::columnX(int column, double viewWidth) {
    double gap = (viewWidth - 2 * kSideMargin - 7 * kColumnWidth) / 6;
    return kSideMargin + column * (kColumnWidth + gap);
}

void WNWeekView::loadAllWeekItems() {
    for (const char* name : NSDatePXCalendar::shortWeekdayNames()) {
        auto label = ui::make<ui::Label>();
        label->setFont(ui::Font::systemFont(10));
        label->setTextColor(ui::Color::whiteColor());
        label->setBackgroundColor(WNCalendarColours::withMatches());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setText(name);
        addSubview(label);
        weekLabels_.push_back(label);
    }
    updateTodayIfNeeded();
}

void WNWeekView::updateTodayIfNeeded() {
    int weekday = NSDatePXCalendar::pxc_weekday(foundation::Date::now());
    size_t index = weekday > 0 ? static_cast<size_t>(weekday - 1) : 0;
    if (index >= weekLabels_.size() || weekLabels_[index].get() == selectedLabel_) return;
    if (selectedLabel_) selectedLabel_->setBackgroundColor(WNCalendarColours::withMatches());
    selectedLabel_ = weekLabels_[index].get();
    selectedLabel_->setBackgroundColor(WNCalendarColours::today());
}

void WNWeekView::layoutSubviews() {
    double width = bounds().width();
    for (size_t c = 0; c < weekLabels_.size(); ++c)
        weekLabels_[c]->setFrame({columnX(static_cast<int>(c), width), 12, kColumnWidth, 25});
    separatorView_->setFrame({0, bounds().height() - 0.5, width, 0.5});
}
