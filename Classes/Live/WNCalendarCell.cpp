#include "Classes/Live/WNCalendarCell.h"

#include "Classes/Live/WNCalendarColours.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr double kCountStripHeight = 25;
constexpr double kDayLabelHeight = 54;

double widestDayCount() { return ui::TextMeasurer::measure("44", ui::Font::systemFont(13)).width; }

}  // namespace

WNCalendarCell::WNCalendarCell(std::string reuseIdentifier) : ui::CollectionViewCell(std::move(reuseIdentifier)) {
    countView_ = ui::make<ui::View>();
    countView_->setBackgroundColor(ui::Color::whiteColor());
    countLabel_ = ui::make<ui::Label>();
    countLabel_->setFont(ui::Font::systemFont(13));
    countLabel_->setTextAlignment(ui::TextAlignment::Center);
    countLabel_->setTextColor(ui::Color::rgb(162, 191, 206));
    iconView_ = ui::make<ui::ImageView>();
    timeLabel_ = ui::make<ui::Label>();
    timeLabel_->setFont(ui::Font::systemFont(30));
    timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    timeLabel_->setBackgroundColor(ui::Color::whiteColor());
    countView_->addSubview(countLabel_);
    countView_->addSubview(iconView_);
    contentView()->addSubview(countView_);
    contentView()->addSubview(timeLabel_);
    contentView()->layer().setBorderColor(WNCalendarColours::today());
}

void WNCalendarCell::setNeedHidden(bool hidden) {
    needHidden_ = hidden;
    for (const auto& view :
         std::initializer_list<std::shared_ptr<ui::View>>{timeLabel_, countLabel_, iconView_, countView_})
        view->setHidden(hidden);
}

void WNCalendarCell::updateMatchCount(std::optional<int64_t> count, foundation::Date date) {
    date_ = date;
    matchCount_ = count;
    // A day without matches leads nowhere.
    setUserInteractionEnabled(count.value_or(0) != 0);
    countLabel_->setText(count ? std::to_string(*count) : std::string());
    timeLabel_->setText(std::to_string(NSDatePXCalendar::pxc_day(date)));
    updateCellState();
}

void WNCalendarCell::updateCellState() {
    ui::Color colour = WNCalendarColours::withoutMatches();
    std::string icon = "data_live_icon_normal";
    double border = 0;
    if (NSDatePXCalendar::pxc_isToday(date_) && !needHidden_) {
        colour = WNCalendarColours::today();
        icon = "calender_live_icon_now";
        border = 1;
        updateCornerRadius();
    } else if (matchCount_.value_or(0) != 0) {
        colour = WNCalendarColours::withMatches();
        icon = "data_live_icon_normal-1";
    }
    countLabel_->setTextColor(colour);
    timeLabel_->setTextColor(colour);
    iconView_->setImage(ui::Image::named(icon));
    contentView()->layer().setBorderWidth(border);
}

void WNCalendarCell::updateCornerRadius() { layer().setCornerRadius(bounds().width() / 2); }

void WNCalendarCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    double width = bounds().width();
    double numberWidth = widestDayCount();
    countView_->setFrame({0, 0, width, kCountStripHeight});
    countLabel_->setFrame({width - 4 - (numberWidth + 2), 0, numberWidth + 2, kCountStripHeight});
    double iconRight = width - (8 + numberWidth);
    iconView_->setFrame({iconRight - 16, (kCountStripHeight - 10) / 2, 16, 10});
    timeLabel_->setFrame({0, kCountStripHeight, width - 4, kDayLabelHeight});
    // The grid sizes a cell only after filling it: today's ring follows.
    if (contentView()->layer().borderWidth() > 0) updateCornerRadius();
}
