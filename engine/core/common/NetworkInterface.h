#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace core::common {

// One IPv4 address of an interface that is up, with the interface's
// traffic counters once NetworkHelper::UpdateInterfaceTraffic has read them.
// Addresses in the lists are host order.
struct NetworkInterface {
    bool enabled = false;
    uint32_t index = 0;
    uint32_t family = 0;  // address family of the link-layer record
    uint32_t operationStatus = 0;
    std::string name;
    std::string displayName;
    std::string description;
    std::string physicalAddress;  // "AA-BB-CC-DD-EE-FF", empty when unknown
    std::vector<uint32_t> address;
    std::vector<uint32_t> netmask;
    std::vector<uint32_t> gateway;
    std::vector<uint32_t> dnsAddress;
    uint8_t hardwareAddress[6] = {};
    bool operational = false;
    uint64_t physicalSpeed = 0;
    uint64_t sentPackets = 0;
    uint64_t sentErrors = 0;
    uint64_t sentDiscards = 0;
    uint64_t sentBytes = 0;
    uint64_t recvPackets = 0;
    uint64_t recvErrors = 0;
    uint64_t recvDiscards = 0;
    uint64_t recvBytes = 0;
};

}  // namespace core::common
