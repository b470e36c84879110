#include "Classes/Comment/WNLiveCommentNoneView.h"

#include "Classes/Comment/WNCommentMeasures.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using commentmeasures::H;

namespace {

constexpr double kNoneFontSize = 15;

std::shared_ptr<ui::Label> noneLabel(const std::string& text) {
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setFont(ui::Font::systemFont(kNoneFontSize));
    label->setTextColor(ui::Color::hex("#e2e2e2"));
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

}  // namespace

WNLiveCommentNoneView::WNLiveCommentNoneView() {
    auto image = std::make_shared<ui::ImageView>();
    image->setImage(ui::Image::named("image_sofa"));
    image->sizeToFit();
    addSubview(image);
    imageView_ = image;
    height_ = image->frame().size.height;
    const double line = commentmeasures::lineHeight(kNoneFontSize);
    auto first = noneLabel("还没有评论");
    addSubview(first);
    label1_ = first;
    height_ += H(15) + line;
    auto second = noneLabel("快来抢占沙发吧!");
    addSubview(second);
    label2_ = second;
    height_ += H(6) + line;
}

void WNLiveCommentNoneView::layoutSubviews() {
    ui::View::layoutSubviews();
    auto image = imageView_.lock();
    auto first = label1_.lock();
    auto second = label2_.lock();
    if (!image || !first || !second) return;
    const double width = bounds().size.width;
    const ui::Size picture = image->frame().size;
    image->setFrame({(width - picture.width) / 2, 0, picture.width, picture.height});
    const double line = commentmeasures::lineHeight(kNoneFontSize);
    first->setFrame({0, image->frame().maxY() + H(15), width, line});
    second->setFrame({0, first->frame().maxY() + H(6), width, line});
}
