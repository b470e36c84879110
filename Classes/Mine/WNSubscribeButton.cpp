#include "Classes/Mine/WNSubscribeButton.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

WNSubscribeButton::WNSubscribeButton() : ui::Button(ui::Rect{0, 0, 44, 44}) {
    setImage(ui::Image::named("live_btn_add"));
    setBackgroundColor(ui::Color::rgb(38, 100, 149));
    layer().setShadowColor(ui::Color::blackColor());
    layer().setShadowOffset({0.5, 0});
    layer().setShadowOpacity(0.4);
    titleLabel()->setFont(ui::Font::systemFont(20));
    setAdjustsImageWhenHighlighted(false);
}
