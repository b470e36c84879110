#pragma once
#include "Classes/Helpers/Views/WNDesignUnits.h"
#include "platform/ui/Font.h"

// The comment views' measures: the design units and line heights.
namespace commentmeasures {

using designunits::H;
using designunits::W;
// The line height of the system font of this size.
inline double lineHeight(double pointSize) { return ui::Font::systemFont(pointSize).lineHeight(); }

}  // namespace commentmeasures
