#pragma once
#include <vector>

#include "engine/core/common/NetworkInterface.h"

namespace core::common {

// The device's network interfaces as the engine reports them.
class NetworkHelper {
public:
    // Appends one record per IPv4 address of every interface that is up (the
    // list is not cleared). False, logged, when interfaces cannot be listed.
    static bool GetNetworkInterfaces(std::vector<NetworkInterface>& list);
    // Copies the interface's traffic counters into it and marks it
    // operational; an interface the system does not know is left as it was.
    static bool UpdateInterfaceTraffic(NetworkInterface& record);
};

}  // namespace core::common
