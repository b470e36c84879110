#include "Classes/Live/WNLiveShadowLabel.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

WNLiveShadowLabel::WNLiveShadowLabel() { applyShadow(layer()); }

void WNLiveShadowLabel::applyShadow(ui::Layer& layer) {
    layer.setShadowColor(WNUtitiesMethod::colorWithHexColorString("#25323a"));
    layer.setShadowOffset({0, ui::hScale(1)});
    layer.setShadowOpacity(0.6);
}
