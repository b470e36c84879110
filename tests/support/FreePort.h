#pragma once
#include <cstdint>

namespace testsupport {

// A loopback port that was free a moment ago and has no listener now: a
// connection to it is refused, and a server the test starts may take it.
uint16_t freeLoopbackPort();

// A socket (close-on-exec) listening on 127.0.0.1 and a port the system
// picks, which goes to port; -1 when none could be had.
int listenOnLoopback(uint16_t& port);

}  // namespace testsupport
