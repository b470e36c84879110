#pragma once
#include "Classes/Helpers/Views/WNDesignUnits.h"
#include "platform/foundation/Device.h"

// The chat views' measures: the design units, and what differs by device.
namespace chatmeasures {

using designunits::H;
using designunits::W;
// Sizes that differ by device follow the model name, "iPad" exactly.
inline bool isPad() { return foundation::Device::current().model == "iPad"; }

}  // namespace chatmeasures
