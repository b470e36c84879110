#include "Classes/Live/WNHallMatchCell.h"

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNMatchButton.h"
#include "NetworkService/Model/Match.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// Card insets inside the content view, in points.
constexpr double kCardInsetX = 9;
constexpr double kCardInsetY = 3.5;
constexpr double kTitleHeight = 30;

std::shared_ptr<ui::Label> makeLabel(double fontSize, const char* color) {
    auto label = ui::make<ui::Label>();
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(hexColor(color));
    return label;
}

}  // namespace

WNHallMatchCell::WNHallMatchCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(ui::Color::clearColor());
    matchView_ = ui::make<ui::View>();
    matchView_->setBackgroundColor(hexColor("#ffffff"));
    matchView_->layer().setCornerRadius(4);
    matchView_->layer().setMasksToBounds(false);
    matchView_->layer().setShadowColor(hexColor("#3d464d"));
    matchView_->layer().setShadowOffset({0, 0.5});
    matchView_->layer().setShadowOpacity(0.2);
    contentView()->addSubview(matchView_);

    timeLabel_ = makeLabel(16, "#696969");
    titleLabel_ = makeLabel(12, "#a2a6b2");
    titleLabel_->setNumberOfLines(2);
    playButton_ = ui::make<WNMatchButton>();
    playButton_->layer().setBorderWidth(1);
    iconBackView_ = ui::make<ui::View>();
    iconBackView_->setBackgroundColor(ui::Color::clearColor());
    iconBackView_->layer().setCornerRadius(4);
    iconBackView_->setClipsToBounds(true);
    iconView_ = ui::make<ui::ImageView>();
    iconBackView_->addSubview(iconView_);
    separatorView_ = ui::make<ui::View>();
    separatorView_->setBackgroundColor(hexColor("#ededed"));
    shadeView_ = ui::make<ui::View>();
    shadeView_->setBackgroundColor(ui::Color::blackColor());
    shadeView_->setAlpha(0);
    shadeView_->layer().setCornerRadius(4);
    livingLabel_ = makeLabel(12, "#ffffff");
    livingLabel_->setText("直播中");
    livingLabel_->setBackgroundColor(hexColor("#ffae00"));
    livingLabel_->setTextAlignment(ui::TextAlignment::Center);
    // The badge lies above the shade, the shade above the rest of the card.
    for (const std::shared_ptr<ui::View>& view :
         {std::static_pointer_cast<ui::View>(timeLabel_), std::static_pointer_cast<ui::View>(titleLabel_),
          std::static_pointer_cast<ui::View>(playButton_), iconBackView_, separatorView_, shadeView_,
          std::static_pointer_cast<ui::View>(livingLabel_)})
        matchView_->addSubview(view);
}

WNHallMatchCell::~WNHallMatchCell() = default;

void WNHallMatchCell::setMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    if (!match_) return;
    long status = static_cast<long>(match_->liveStatus());
    livingLabel_->setHidden(status != Match::kLive && status != Match::kLiveAgain);
    playButton_->setMatch(match_);
    timeLabel_->setText(WNUtitiesMethod::formatterDateString(match_->matchTime(), "yyyyMMddHHmmss", "HH:mm"));
    titleLabel_->setText(match_->isNil("showName") ? match_->cName() : match_->stringValue("showName"));
    nlohmann::json pictures = match_->imageUrls();
    std::string picture;
    if (pictures.is_object() && pictures.contains("400*225") && pictures["400*225"].is_string())
        picture = pictures["400*225"].get<std::string>();
    UIImageViewWNWebCache::wn_setImageWithURL(iconView_, picture, ui::Image::named("iconView_logo"));
}

void WNHallMatchCell::updateCellState(bool selected) {
    if (match_ && match_->hasStarted()) {
        playButton_->setSelected(selected);
        // The playing match's button cannot be pressed again.
        playButton_->setUserInteractionEnabled(!selected);
    } else {
        playButton_->setUserInteractionEnabled(true);
    }
    matchView_->layer().setBorderColor(hexColor(selected ? "#00dadd" : "#d2d2d2"));
    matchView_->layer().setBorderWidth(selected ? 2 : 0.5);
}

void WNHallMatchCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::Rect content = contentView()->bounds();
    matchView_->setFrame(
        {kCardInsetX, kCardInsetY, content.size.width - 2 * kCardInsetX, content.size.height - 2 * kCardInsetY});
    layoutMatchView();
}

void WNHallMatchCell::layoutMatchView() {
    ui::Rect card = matchView_->bounds();
    double width = card.size.width, height = card.size.height;
    double buttonX = ui::hScale(14);
    double buttonWidth = ui::wScale(105);
    double buttonHeight = ui::hScale(36);
    double buttonY = height - ui::hScale(14) - buttonHeight;
    playButton_->setFrame({buttonX, buttonY, buttonWidth, buttonHeight});
    double buttonRight = buttonX + buttonWidth;
    iconBackView_->setFrame({buttonRight, 0, width - buttonRight, height});
    double pictureX = buttonRight + ui::wScale(16.5);
    // The picture lies in the image area's own coordinates.
    iconView_->setFrame({pictureX - buttonRight, 0, width - pictureX, height});
    separatorView_->setFrame({pictureX - 0.5, 0, 0.5, height});
    double titleX = ui::wScale(16);
    double titleY = buttonY - ui::hScale(7) - kTitleHeight;
    titleLabel_->setFrame({titleX, titleY, separatorView_->frame().origin.x - titleX, kTitleHeight});
    double timeHeight = ui::hScale(16);
    double timeY = titleY - ui::hScale(6) - timeHeight;
    timeLabel_->setFrame({titleX, timeY, ui::wScale(100), timeHeight});
    shadeView_->setFrame(card);
    double badgeWidth = ui::wScale(51);
    livingLabel_->setFrame({buttonRight - badgeWidth, timeY, badgeWidth, ui::hScale(18)});
}
