#pragma once
#include <string>

namespace tools::collector {

// One advertising monitor address called when the player reaches the
// segment that carries it.
class AdMonitorReport {
public:
    std::string url;
    std::string cuid;       // the play request's user id
    std::string uuid;       // the play request's session id
    std::string segmentId;  // decimal text
};

}  // namespace tools::collector
