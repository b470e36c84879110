#include "QMMediaPlayerKit/Classes/UI/PXBulletLabel.h"

#include "QMMediaPlayerKit/Classes/UI/PXBulletModel.h"
#include "platform/ui/GraphicsContext.h"

void PXBulletLabel::setBullet(std::shared_ptr<PXBulletModel> bullet) {
    bullet_ = std::move(bullet);
    if (!bullet_) return;
    setTextColor(bullet_->textColor);
    setText(bullet_->message);
    setFont(bullet_->font);
}

// The outline first, in the stroke colour, then the fill over it. Shadows
// are not drawn headless, so only the outline pass would cast one anyway.
void PXBulletLabel::drawContent(ui::GraphicsContext& context) const {
    if (showStroke_) {
        context.setTextStroke(strokeWidth_);
        context.drawText(displayedLayout(), displayedFont(), strokeColor_, textRect(), textAlignment());
        context.setTextStroke(std::nullopt);
    }
    ui::Label::drawContent(context);
}
