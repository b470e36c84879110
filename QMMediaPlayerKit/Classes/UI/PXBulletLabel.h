#pragma once
#include <memory>

#include "platform/ui/Label.h"

class PXBulletModel;

// A label that draws its text with an outline under the fill, so light
// text stays readable over any picture.
class PXBulletLabel : public ui::Label {
public:
    const std::shared_ptr<PXBulletModel>& bullet() const { return bullet_; }
    // Takes the bullet's text, colour and font.
    void setBullet(std::shared_ptr<PXBulletModel> bullet);

    bool showStroke() const { return showStroke_; }
    void setShowStroke(bool show) { showStroke_ = show; }
    const ui::Color& strokeColor() const { return strokeColor_; }
    void setStrokeColor(const ui::Color& color) { strokeColor_ = color; }
    double strokeWidth() const { return strokeWidth_; }  // points
    void setStrokeWidth(double width) { strokeWidth_ = width; }

    void drawContent(ui::GraphicsContext& context) const override;
    std::string className() const override { return "PXBulletLabel"; }

private:
    std::shared_ptr<PXBulletModel> bullet_;
    bool showStroke_ = true;
    ui::Color strokeColor_ = ui::Color::blackColor();
    double strokeWidth_ = 0.5;
};
