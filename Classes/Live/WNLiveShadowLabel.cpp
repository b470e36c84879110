#include "Classes/Live/WNLiveShadowLabel.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

WNLiveShadowLabel::WNLiveShadowLabel() { applyShadow(layer()); }

void WNLiveShadowLabel::applyShadow(ui::Layer& layer) {
    layer.shadowColor = WNUtitiesMethod::colorWithHexColorString("#25323a");
    layer.shadowOffset = {0, ui::hScale(1)};
    layer.shadowOpacity = 0.6;
}
