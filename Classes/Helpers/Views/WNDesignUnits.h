#pragma once
#include "platform/ui/Screen.h"

// The application's design units: a horizontal n is n / 1024 of the
// screen's width, a vertical n is n / 768 of its height, read each time a
// size is computed so a rotated or resized screen is followed. The feature
// folders bring these two into their own measure namespaces, so files of
// several features built together still name one W and one H.
namespace designunits {

inline double W(double n) { return ui::Screen::main().size().width * n / 1024; }
inline double H(double n) { return ui::Screen::main().size().height * n / 768; }

}  // namespace designunits
