#include "engine/entrance/SystemSnapshot.h"

#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/MemoryInfo.h"
#include "engine/core/common/NetworkHelper.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/json/Value.h"
#include "engine/core/storage/Bucket.h"
#include "engine/core/storage/MemoryBucket.h"
#include "engine/core/storage/Pool.h"

namespace core::entrance {

namespace {

std::string FirstAddress(const std::vector<uint32_t>& list) {
    if (list.empty()) return "";
    const uint32_t a = list.front();
    return common::FormatString("%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
}

void FillProcess(const common::ProcessInfo& process, json::Value& out) {
    out["id"] = static_cast<json::UInt>(process.id);
    out["parentId"] = static_cast<json::UInt>(process.parentId);
    out["binaryPath"] = process.binaryPath;
    out["commandLine"] = process.commandLine;
    out["workingPath"] = process.workingPath;
    out["zombie"] = process.zombie;
    out["threadCount"] = process.threadCount;
    out["virtualMemorySize"] = json::UInt64Value(process.virtualMemorySize);
    out["physicalMemorySize"] = json::UInt64Value(process.physicalMemorySize);
    out["userTime"] = json::Int64Value(process.userTime);
    out["kernelTime"] = json::Int64Value(process.kernelTime);
    out["creationTime"] = json::Int64Value(process.creationTime);
}

void FillNetworks(json::Value& out) {
    out = json::Value(json::arrayValue);
    std::vector<common::NetworkInterface> interfaces;
    common::NetworkHelper::GetNetworkInterfaces(interfaces);
    for (common::NetworkInterface& record : interfaces) {
        common::NetworkHelper::UpdateInterfaceTraffic(record);
        json::Value& item = out.append(json::Value(json::objectValue));
        item["index"] = static_cast<json::UInt>(record.index);
        item["family"] = static_cast<json::UInt>(record.family);
        item["operationStatus"] = static_cast<json::UInt>(record.operationStatus);
        item["name"] = record.name;
        item["displayName"] = record.displayName;
        item["description"] = record.description;
        item["physicalAddress"] = record.physicalAddress;
        item["address"] = FirstAddress(record.address);
        item["netmask"] = FirstAddress(record.netmask);
        item["gateway"] = FirstAddress(record.gateway);
        item["dnsAddress"] = FirstAddress(record.dnsAddress);
        json::Value& status = item["status"];
        status["operational"] = record.operational;
        const std::pair<const char*, uint64_t> counters[] = {
            {"physicalSpeed", record.physicalSpeed}, {"sentPackets", record.sentPackets},
            {"sentErrors", record.sentErrors},       {"sentDiscards", record.sentDiscards},
            {"sentBytes", record.sentBytes},         {"recvPackets", record.recvPackets},
            {"recvErrors", record.recvErrors},       {"recvDiscards", record.recvDiscards},
            {"recvBytes", record.recvBytes},
        };
        for (const auto& [name, value] : counters) status[name] = json::UInt64Value(value);
    }
}

void FillBucket(const storage::Bucket* bucket, json::Value& out) {
    out["name"] = bucket ? bucket->GetName() : std::string();
    out["dataSize"] = json::UInt64Value(bucket ? bucket->GetUsedSize() : 0);
    out["dataCapacity"] = json::UInt64Value(bucket ? bucket->GetCapacity() : 0);
}

}  // namespace

void SystemSnapshot::Refresh(bool withProcess) {
    const int64_t now = common::GetTickMicroseconds();
    if (lastRefreshTime_ != 0 && now - lastRefreshTime_ < kMinRefreshInterval) return;
    lastRefreshTime_ = now;
    const int64_t oldTicks = sample_.GetTotalTicks();
    const int64_t oldProcessTime = process_.userTime + process_.kernelTime;
    sample_.Update();
    if (!withProcess) return;
    process_.usagePercent = -1;
    common::System::GetCurrentProcessInfo(process_);
    if (process_.usagePercent >= 0) return;  // the platform measured it
    const int64_t tickIncrease = sample_.GetTotalTicks() - oldTicks;
    const int64_t timeIncrease = process_.userTime + process_.kernelTime - oldProcessTime;
    process_.usagePercent = oldTicks > 0 && tickIncrease > 0 && timeIncrease > 0
                                ? static_cast<double>(timeIncrease) / static_cast<double>(tickIncrease) * 100
                                : 0;
}

void SystemSnapshot::Fill(const json::Value& params, int64_t moduleStartTime, bool moduleAutoActive,
                          json::Value& target) const {
    target = json::Value(json::objectValue);
    target["hostname"] = common::System::GetHostName();
    target["currentTime"] = json::Int64Value(common::GetSystemTimeMicroseconds() / 1000000);
    target["resolutionTime"] = json::Int64Value(common::GetTickMicroseconds());
    target["startupTime"] = json::Int64Value(common::GetBootTime());
    target["moduleUpTime"] = json::Int64Value(moduleStartTime);
    target["moduleAutoActive"] = moduleAutoActive;
    json::Value& cpu = target["cpu"];
    cpu["coreCount"] = sample_.coreCount;
    cpu["userTime"] = json::Int64Value(sample_.userTime);
    cpu["niceTime"] = json::Int64Value(sample_.niceTime);
    cpu["systemTime"] = json::Int64Value(sample_.systemTime);
    cpu["idleTime"] = json::Int64Value(sample_.idleTime);
    cpu["ioWaitTime"] = json::Int64Value(sample_.ioWaitTime);
    cpu["softIrqTime"] = json::Int64Value(sample_.softIrqTime);
    cpu["usagePercent"] = sample_.usagePercent;
    common::MemoryInfo memoryInfo;
    common::System::GetMemoryInfo(memoryInfo);
    json::Value& memory = target["memory"];
    memory["totalBytes"] = json::UInt64Value(memoryInfo.totalBytes);
    memory["freeBytes"] = json::UInt64Value(memoryInfo.freeBytes);
    memory["buffersBytes"] = json::UInt64Value(memoryInfo.buffersBytes);
    memory["cachedBytes"] = json::UInt64Value(memoryInfo.cachedBytes);
    memory["availableBytes"] = json::UInt64Value(memoryInfo.availableBytes);
    memory["usagePercent"] = memoryInfo.usagePercent;
    // The platform offers no process list.
    if (params.find("needProcessList").asBool()) target["processes"] = json::Value();
    if (params.find("needCurrentProcess").asBool()) {
        json::Value& process = target["process"];
        FillProcess(process_, process);
        process["usagePercent"] = process_.usagePercent;
    }
    if (params.find("needNetworkList").asBool()) FillNetworks(target["networks"]);
    json::Value& storage = target["storage"];
    const storage::Pool* pool = storage::Pool::Instance();
    FillBucket(pool ? pool->GetDefaultBucket().get() : nullptr, storage["default"]);
    FillBucket(pool ? pool->GetMemoryBucket().get() : nullptr, storage["memory"]);
}

}  // namespace core::entrance
