#include "Classes/Live/WNCalendarHeader.h"

#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"

WNCalendarHeader::WNCalendarHeader() {
    dateLabel_ = ui::make<ui::Label>();
    dateLabel_->setFont(ui::Font::systemFont(12));
    dateLabel_->setTextColor(ui::Color::rgb(191, 211, 222));
    iconView_ = ui::make<ui::ImageView>(ui::Image::named("data_live_icon_blue"));
    iconView_->setBackgroundColor(ui::Color::clearColor());
    coutLabel_ = ui::make<ui::Label>();
    coutLabel_->setFont(ui::Font::boldSystemFont(19));
    coutLabel_->setTextColor(ui::Color::whiteColor());
    todayButton_ = ui::make<ui::Button>(ui::ButtonType::Custom);
    todayButton_->setTitle("今日");
    todayButton_->titleLabel()->setFont(ui::Font::systemFont(14));
    for (unsigned state : {ui::ControlState::Normal, ui::ControlState::Highlighted})
        todayButton_->setImage(ui::Image::named("data_live_icon"), state);
    todayButton_->setTitleEdgeInsets({0, 8, 0, 2});
    todayButton_->layer().setBorderColor(ui::Color::whiteColor());
    todayButton_->layer().setBorderWidth(0.5);
    todayButton_->layer().setCornerRadius(4);
    for (const auto& view :
         std::initializer_list<std::shared_ptr<ui::View>>{dateLabel_, iconView_, coutLabel_, todayButton_})
        addSubview(view);
    updateDateText();
    setMatchCount(std::nullopt);
}

void WNCalendarHeader::setMatchCount(std::optional<int64_t> count) {
    matchCount_ = count;
    coutLabel_->setText("共 " + std::to_string(count.value_or(0)) + " 场");
}

void WNCalendarHeader::updateDateText() {
    foundation::Date today = foundation::Date::now();
    dateLabel_->setText(NSDatePXCalendar::pxc_dateStringWithFormat(today, "yyyy年MM月dd日") + " " +
                        NSDatePXCalendar::pxc_shortWeekday(today));
}

void WNCalendarHeader::layoutSubviews() {
    double width = bounds().width();
    double height = bounds().height();
    ui::Rect today{width - 14 - 80, (height - 36) / 2, 80, 36};
    todayButton_->setFrame(today);
    dateLabel_->setFrame({14, 15, std::max(0.0, today.origin.x - 20 - 14), 12});
    double countTop = 15 + 12 + 6;
    double countHeight = ui::TextMeasurer::measure("0", coutLabel_->font()).height;
    iconView_->setFrame({14, countTop + (countHeight - 10) / 2, 16, 10});
    double countLeft = 14 + 16 + 8;
    coutLabel_->setFrame({countLeft, countTop, std::max(0.0, today.origin.x - countLeft), countHeight});
}
