#pragma once
#include <cstdint>

#include "apps/demo-service/DemoRequest.h"

namespace demo {

// Slows the CDN's media replies on command, so that a player can be made to
// ask for a segment while the one before it is still arriving:
//   /demo/slow?rate=BYTES_PER_SECOND[&count=N]
// paces the bodies of the next N media replies (all of them without count);
// rate=0 sends at full speed again.
class CdnPacing {
public:
    static constexpr const char* kControlPath = "/demo/slow";
    static constexpr int64_t kMaxRate = 1000000000;  // bytes per second

    DemoResponse control(const DemoRequest& request);
    // Sets the pace of one media reply; a counted pace is used up.
    void apply(DemoResponse& reply);

private:
    int64_t bytesPerSecond_ = 0;
    int count_ = -1;  // replies still to pace; -1: until set again
};

}  // namespace demo
