#pragma once
#include <string>
#include <string_view>

#include "platform/ui/Geometry.h"

namespace ui {

// Pieces of the view dump's text.

// Text in double quotes, with quotes, backslashes and line breaks escaped.
std::string dumpQuote(std::string_view text);
// A number without trailing zeros ("12", "0.5", "-3.25").
std::string dumpNumber(double value);
// "(x,y,w,h)".
std::string dumpRect(const Rect& rect);

}  // namespace ui
