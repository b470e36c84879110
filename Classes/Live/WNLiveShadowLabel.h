#pragma once
#include "platform/ui/Label.h"

namespace ui {
class Layer;
}

// A label with a soft dark shadow, for texts drawn over pictures.
class WNLiveShadowLabel : public ui::Label {
public:
    WNLiveShadowLabel();

    // The soft shadow of everything the support views draw over pictures.
    static void applyShadow(ui::Layer& layer);
};
