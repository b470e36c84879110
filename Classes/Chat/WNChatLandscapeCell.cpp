#include "Classes/Chat/WNChatLandscapeCell.h"

#include <limits>

#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Chat/WNChatSendStateLabel.h"
#include "Classes/Chat/WNChatSide.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

WNChatLandscapeCell::WNChatLandscapeCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)),
      bubbleView_(std::make_shared<ui::ImageView>()),
      messageLabel_(std::make_shared<ui::Label>()),
      sendStateLabel_(std::make_shared<WNChatSendStateLabel>()) {
    messageLabel_->setFont(ui::Font::systemFont(14));
    messageLabel_->setTextColor(ui::Color::whiteColor());
    messageLabel_->setNumberOfLines(0);
    contentView()->addSubview(bubbleView_);
    contentView()->addSubview(messageLabel_);
    contentView()->addSubview(sendStateLabel_);
}

std::string WNChatLandscapeCell::bubbleImageName() const {
    switch (WNChatSide::sideOf(match_.get(), chatInfo_ ? chatInfo_->user.get() : nullptr)) {
        case WNChatSide::Left: return "live_expand_danmaku_bule";
        case WNChatSide::Right: return "live_expand_danmaku_red";
        default: return "live_expand_danmaku_black";
    }
}

void WNChatLandscapeCell::setChatInfo(std::shared_ptr<WNChatMessage> chatInfo) {
    chatInfo_ = std::move(chatInfo);
    messageLabel_->setText(chatInfo_ ? chatInfo_->message : std::string());
    auto image = ui::Image::named(bubbleImageName());
    bubbleView_->setImage(image ? image->stretchableImage(20, 20) : nullptr);
    sendStateLabel_->showStateOf(chatInfo_.get());
    setNeedsLayout();
}

void WNChatLandscapeCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double box = chatmeasures::isPad() ? 205 : 148;
    const ui::Size text = WNUtitiesMethod::sizeForString(messageLabel_->text(), messageLabel_->font(),
                                                         {box, std::numeric_limits<double>::max()});
    const double height = bounds().size.height;
    bubbleView_->setFrame({0, 2.5, text.width + 25, std::max(0.0, height - 5)});
    const ui::Rect bubble = bubbleView_->frame();
    messageLabel_->setFrame({11, bubble.origin.y, bubble.size.width - 22, bubble.size.height});
    const ui::Size state = sendStateLabel_->frame().size;
    sendStateLabel_->setFrame({bubble.maxX() + 4, bubble.midY() - state.height / 2, state.width, state.height});
}
