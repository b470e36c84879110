#pragma once
#include "platform/foundation/Device.h"
#include "platform/ui/Screen.h"

// The chat views' design units: a horizontal n is n / 1024 of the screen's
// width, a vertical n is n / 768 of its height, read each time a size is
// computed so a rotated or resized screen is followed.
namespace chatmeasures {

inline double W(double n) { return ui::Screen::main().size().width * n / 1024; }
inline double H(double n) { return ui::Screen::main().size().height * n / 768; }
// Sizes that differ by device follow the model name, "iPad" exactly.
inline bool isPad() { return foundation::Device::current().model == "iPad"; }

}  // namespace chatmeasures
