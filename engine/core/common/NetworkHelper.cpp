#include "engine/core/common/NetworkHelper.h"

#include "engine/core/common/DeviceProbe.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/Process.h"
#include "engine/core/common/StringFormat.h"

namespace core::common {

namespace {

constexpr LogScope kNetworkHelperLog{"core::common::NetworkHelper"};

NetworkInterface MakeRecord(const InterfaceAddress& entry) {
    NetworkInterface record;
    record.enabled = true;
    record.index = entry.index;
    record.name = entry.name;
    record.displayName = entry.name;
    record.address.push_back(entry.address);
    if (entry.hasLinkRecord) {
        const uint8_t* hardware = entry.hardwareAddress;
        record.family = entry.linkFamily;
        std::copy(hardware, hardware + 6, record.hardwareAddress);
        record.physicalAddress = FormatString("%02X-%02X-%02X-%02X-%02X-%02X", hardware[0], hardware[1], hardware[2],
                                              hardware[3], hardware[4], hardware[5]);
    }
    return record;
}

}  // namespace

bool NetworkHelper::GetNetworkInterfaces(std::vector<NetworkInterface>& list) {
    std::vector<InterfaceAddress> entries;
    if (!DeviceProbe::Current().ReadInterfaces(entries)) {
        const int code = GetLastErrorCode();
        kNetworkHelperLog(kLogError, "List interfaces failed (%u:%s)", code, GetErrorText(code).c_str());
        return false;
    }
    for (const InterfaceAddress& entry : entries) {
        if (entry.ipv4 && entry.up) list.push_back(MakeRecord(entry));
    }
    return true;
}

bool NetworkHelper::UpdateInterfaceTraffic(NetworkInterface& record) {
    if (DeviceProbe::Current().ReadInterfaceTraffic(record.name, record)) {
        record.operational = true;
        record.sentDiscards = 0;
    }
    return true;
}

}  // namespace core::common
