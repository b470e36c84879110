#include "platform/ui/Font.h"

namespace ui {

bool Font::isBold() const { return name_.find("Bold") != std::string::npos || name_.find("bold") != std::string::npos; }

}  // namespace ui
