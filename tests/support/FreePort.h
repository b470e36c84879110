#pragma once
#include <cstdint>

namespace testsupport {

// A loopback port that was free a moment ago and has no listener now: a
// connection to it is refused, and a server the test starts may take it.
uint16_t freeLoopbackPort();

}  // namespace testsupport
