#include "Classes/News/WNRelatedNewsNoneView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNRelatedNewsNoneView::WNRelatedNewsNoneView() {
    auto image = std::make_shared<ui::ImageView>(ui::Image::named("image_news"));
    addSubview(image);
    imageView_ = image;
    auto title = std::make_shared<ui::Label>();
    title->setText("暂无相关新闻");
    title->setFont(ui::Font::systemFont(15));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setTextColor(hexColor("#e2e2e2"));
    addSubview(title);
    titleLabel_ = title;
}

// The picture and the line below it, as one group centred vertically
// (equal space above and below).
void WNRelatedNewsNoneView::layoutSubviews() {
    auto image = imageView_.lock();
    auto title = titleLabel_.lock();
    if (!image || !title) return;
    ui::Size picture = image->sizeThatFits({0, 0});
    ui::Size text = title->sizeThatFits({0, 0});
    double lineHeight = title->font().lineHeight();
    double group = picture.height + ui::hScale(15) + lineHeight;
    double top = (bounds().size.height - group) / 2;
    double width = bounds().size.width;
    image->setFrame({(width - picture.width) / 2, top, picture.width, picture.height});
    title->setFrame({(width - text.width) / 2, top + picture.height + ui::hScale(15), text.width, lineHeight});
}
