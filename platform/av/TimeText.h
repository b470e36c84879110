#pragma once
#include <string>

namespace av {

// Play positions and durations as clock texts, rounded down to the second:
// "01:02:05" and "02:05" (the short form drops whole hours). A length that
// is not a number, infinite (a live stream) or negative reads as zero.
std::string timeTextHHMMSS(double seconds);
std::string timeTextMMSS(double seconds);

}  // namespace av
