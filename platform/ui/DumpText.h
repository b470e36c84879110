#pragma once
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/ui/Geometry.h"

namespace ui {

// Pieces of the view dump's text.

// Text in double quotes, with quotes, backslashes and line breaks escaped.
std::string dumpQuote(std::string_view text);
// A number without trailing zeros ("12", "0.5", "-3.25").
std::string dumpNumber(double value);
// "(x,y,w,h)".
std::string dumpRect(const Rect& rect);
// The readable name of a dynamic type, without the platform's "ui::".
std::string dumpClassName(const std::type_info& type);

}  // namespace ui
