#pragma once
#include <cstdint>

namespace nettest {

// A loopback port that was free a moment ago and has no listener now, so a
// connection to it is refused.
uint16_t closedPort();

}  // namespace nettest
