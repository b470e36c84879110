#include "Classes/Helpers/Cells/WNBaseSelectCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {
constexpr double kNameFontSize = 14;
// Picture border width in design points.
constexpr double kPictureBorderWidth = 2;
}  // namespace

ui::Color WNBaseSelectCell::selectedColor() { return ui::Color::rgb(0, 207, 209); }

ui::Color WNBaseSelectCell::nameColor() { return ui::Color::rgb(54, 54, 54); }

WNBaseSelectCell::WNBaseSelectCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(ui::Color::whiteColor());
    if (selectedBackgroundView()) selectedBackgroundView()->setBackgroundColor(ui::Color::rgb(231, 231, 231));

    nameLabel_ = ui::make<ui::Label>();
    nameLabel_->setTextAlignment(ui::TextAlignment::Left);
    nameLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    nameLabel_->setBackgroundColor(ui::Color::clearColor());
    nameLabel_->setTextColor(nameColor());
    nameLabel_->setFont(ui::Font::systemFont(kNameFontSize));
    contentView()->addSubview(nameLabel_);

    pictureView_ = ui::make<ui::ImageView>();
    pictureView_->layer().setCornerRadius(0);
    pictureView_->layer().setBorderWidth(ui::wScale(kPictureBorderWidth));
    pictureView_->layer().setBorderColor(ui::Color::clearColor());
    pictureView_->setBackgroundColor(ui::Color::clearColor());
    pictureView_->setClipsToBounds(true);
    pictureView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    contentView()->addSubview(pictureView_);
}

WNBaseSelectCell::~WNBaseSelectCell() = default;

void WNBaseSelectCell::selectRowAtIndexPath() {
    nameLabel_->setTextColor(selectedColor());
    pictureView_->layer().setBorderColor(selectedColor());
}

void WNBaseSelectCell::deselectRowAtIndexPath() {
    nameLabel_->setTextColor(nameColor());
    pictureView_->layer().setBorderColor(ui::Color::clearColor());
}
