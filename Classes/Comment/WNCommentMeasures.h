#pragma once
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

// The comment views' design units: a horizontal n is n / 1024 of the
// screen's width, a vertical n is n / 768 of its height.
namespace commentmeasures {

inline double W(double n) { return ui::Screen::main().size().width * n / 1024; }
inline double H(double n) { return ui::Screen::main().size().height * n / 768; }
// The line height of the system font of this size.
inline double lineHeight(double pointSize) { return ui::Font::systemFont(pointSize).lineHeight(); }

}  // namespace commentmeasures
