#include "Classes/Chat/WNLikeItem.h"

#include "Classes/Chat/PXBubbleItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

WNLikeItem::WNLikeItem(const ui::Rect& frame) : ui::View(frame), bubbleItem_(std::make_shared<PXBubbleItem>()) {
    auto& button = *bubbleItem_;
    button.setFrame({0, 0, kSide, kSide});
    button.setBackgroundImage(ui::Image::named("chat_like_back"));
    button.setBackgroundImage(ui::Image::named("chat_like_back_press"), ui::ControlState::Highlighted);
    button.setImageEdgeInsets({10, 10, 10, 10});
    button.layer().setCornerRadius(kSide / 2);
    button.layer().setMasksToBounds(true);
    button.imageView()->layer().setCornerRadius(25);
    button.imageView()->layer().setMasksToBounds(true);
    button.bubbleSize = {58, 58};
    button.displayOffset = {0, 50, -20, 50};
    button.maxCount = 1000;
    button.duration = 3.0;
    addSubview(bubbleItem_);
}
