#pragma once
#include <cstdint>

#include "EnvironmentRequest.pb.h"
#include "veltra_tracker_ios/src/RequestMsg.h"

namespace veltra {

struct Environment;
struct Version;

// The device-environment report; the record is read, not changed.
class EnvMsg : public RequestMsg<msg::EnvironmentRequest> {
public:
    EnvMsg(const Environment& record, int32_t ext, int32_t priority);
    // A report read back from the offline cache.
    EnvMsg(const msg::EnvironmentRequest& request, int32_t ext, int32_t priority);

private:
    void buildMessage(const Environment& record);
    void addHardwareProperties(const Environment& record);
    // Sets target from a version that is valid; leaves it unset otherwise.
    void fn_BuildVer(msg::CommonMsg_Version* (msg::EnvironmentRequest::*target)(), const Version& version);
};

}  // namespace veltra
