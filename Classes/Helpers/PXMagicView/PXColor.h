#pragma once
#include "platform/ui/Color.h"

// A colour as four components for blending; each 0..1.
struct PXColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alph = 0;

    bool isZero() const { return red == 0 && green == 0 && blue == 0 && alph == 0; }
};

// The colour's components.
PXColor changeToPXColor(const ui::Color& color);
ui::Color colorWithPXColor(const PXColor& color);
// c1 + (c2 - c1) x scale, component by component.
ui::Color compositeColor(const PXColor& c1, const PXColor& c2, double scale);
