#include "Classes/Live/WNCalendarCell.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

WNCalendarCell::WNCalendarCell(std::string reuseIdentifier) : ui::CollectionViewCell(std::move(reuseIdentifier)) {
    dayLabel_ = std::make_shared<ui::Label>();
    dayLabel_->setFont(ui::Font::systemFont(20));
    dayLabel_->setTextAlignment(ui::TextAlignment::Center);
    countLabel_ = std::make_shared<ui::Label>();
    countLabel_->setFont(ui::Font::systemFont(12));
    countLabel_->setTextAlignment(ui::TextAlignment::Center);
    countLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"));
    contentView()->addSubview(dayLabel_);
    contentView()->addSubview(countLabel_);
}

void WNCalendarCell::setDay(int day, std::optional<int64_t> matchCount, bool isToday) {
    dayLabel_->setText(day > 0 ? std::to_string(day) : "");
    dayLabel_->setTextColor(isToday ? WNUtitiesMethod::colorWithHexColorString("#00cfd1")
                                    : WNUtitiesMethod::colorWithHexColorString("#222e36"));
    bool counted = day > 0 && matchCount && *matchCount > 0;
    countLabel_->setText(counted ? std::to_string(*matchCount) + "场" : "");
}

void WNCalendarCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    ui::Size size = bounds().size;
    dayLabel_->setFrame({0, size.height * 0.15, size.width, size.height * 0.4});
    countLabel_->setFrame({0, size.height * 0.6, size.width, size.height * 0.25});
}
