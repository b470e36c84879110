#include "Classes/Helpers/PXMagicView/PXColor.h"

PXColor changeToPXColor(const ui::Color& color) { return {color.red, color.green, color.blue, color.alpha}; }

ui::Color colorWithPXColor(const PXColor& color) { return {color.red, color.green, color.blue, color.alph}; }

ui::Color compositeColor(const PXColor& c1, const PXColor& c2, double scale) {
    auto mix = [scale](double a, double b) { return a + (b - a) * scale; };
    return colorWithPXColor(
        {mix(c1.red, c2.red), mix(c1.green, c2.green), mix(c1.blue, c2.blue), mix(c1.alph, c2.alph)});
}
