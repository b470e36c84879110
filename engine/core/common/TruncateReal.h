#pragma once
#include <cmath>
#include <limits>

namespace core::common {

// A number that came as a double (JSON, AMF) as the integer type T: toward
// zero, clamped to T's range, NaN as 0. The conversion alone is undefined for
// a value T cannot hold, and a peer chooses the value.
template <typename T>
T TruncateReal(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

}  // namespace core::common
