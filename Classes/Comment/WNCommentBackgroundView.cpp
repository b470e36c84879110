#include "Classes/Comment/WNCommentBackgroundView.h"

#include "Classes/Comment/WNCommentMeasures.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using commentmeasures::H;
using commentmeasures::W;

namespace {
constexpr double kEmptyTextFontSize = 13;
constexpr double kEmptyPictureGap = 20;
}  // namespace

WNCommentBackgroundView::WNCommentBackgroundView() {
    auto image = std::make_shared<ui::ImageView>();
    image->setImage(ui::Image::named("image_NoComment"));
    addSubview(image);
    imageView_ = image;

    auto label = std::make_shared<ui::Label>();
    label->setText(kText);
    label->setTextColor(ui::Color::hex("#a2a6b2"));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::systemFont(kEmptyTextFontSize));
    addSubview(label);
    titleLabel_ = label;
}

void WNCommentBackgroundView::layoutSubviews() {
    ui::View::layoutSubviews();
    auto image = imageView_.lock();
    auto label = titleLabel_.lock();
    if (!image || !label) return;
    const ui::Size picture = image->image() ? image->image()->size() : ui::Size{};
    const double lineHeight = commentmeasures::lineHeight(kEmptyTextFontSize);
    const double pictureHeight = H(picture.height);
    const double half = (lineHeight + pictureHeight + kEmptyPictureGap) / 2;
    const double centerX = bounds().size.width / 2;
    const double centerY = bounds().size.height / 2;
    const double pictureWidth = W(picture.width);
    image->setFrame({centerX - pictureWidth / 2, centerY - half, pictureWidth, pictureHeight});
    const double labelWidth = ui::Screen::main().size().width;
    label->setFrame({centerX - labelWidth / 2, centerY + half - lineHeight, labelWidth, lineHeight});
}
