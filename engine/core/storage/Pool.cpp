#include "engine/core/storage/Pool.h"

#include <algorithm>
#include <climits>

#include "engine/core/common/DiskInfo.h"
#include "engine/core/common/File.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/MemoryInfo.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/System.h"
#include "engine/core/json/Value.h"
#include "engine/core/storage/CacheBucket.h"
#include "engine/core/storage/DiskBucket.h"
#include "engine/core/storage/MemoryBucket.h"

namespace core::storage {

using namespace core::common::log_names;

namespace {

constexpr LogScope kPoolLog{"core::storage::Pool"};

constexpr int64_t kMebibyte = 1048576;
constexpr int64_t kSecondsPerDay = 86400;
// The disk bucket is used only when a fifth of the free disk exceeds this.
constexpr uint64_t kDiskThreshold = 31457280;  // 30 MiB

}  // namespace

Pool::Pool() = default;

Pool::~Pool() = default;

bool Pool::Initialize(const json::Value& config) {
    const std::string dataDirectory = config.find("core.data.directory").asString();
    const std::string diskDirectory = ChooseDiskDirectory(dataDirectory);
    memory_ = std::make_shared<MemoryBucket>();
    disk_ = std::make_shared<DiskBucket>(diskDirectory);
    buckets_ = {memory_, disk_};
    if (!OpenBuckets()) return false;
    ApplyMemoryLimit(config);
    if (config.find("core.data.cacheEnabled").asBool()) OpenCacheBucket(config, dataDirectory);
    kPoolLog(kLogInfo, "Initialize successfully");
    return true;
}

std::string Pool::ChooseDiskDirectory(const std::string& dataDirectory) {
    if (dataDirectory.empty()) return "";
    common::MemoryInfo memory;
    common::System::GetMemoryInfo(memory);
    common::DiskInfo disk;
    common::System::GetDiskInfo(dataDirectory, disk);
    kPoolLog(kLogInfo, "Device local memory capacity(%ld bytes), disk capacity(%ld bytes)",
             static_cast<int64_t>(memory.availableBytes / 5), static_cast<int64_t>(disk.available / 5));
    if (disk.available / 5 <= kDiskThreshold) return "";
    const std::string directory = dataDirectory + "/rvn-buckets";
    kPoolLog(kLogInfo, "Enable disk bucket as default");
    // No block survives a restart.
    common::File::RemoveDirectory(directory, true);
    return directory;
}

bool Pool::OpenBuckets() {
    for (const std::shared_ptr<Bucket>& bucket : buckets_) {
        if (!bucket->Open()) {
            kPoolLog(kLogError, "Open bucket(%s) failed", bucket->GetName().c_str());
            return false;
        }
    }
    return true;
}

void Pool::ApplyMemoryLimit(const json::Value& config) {
    const char* key = "core.storage.maxMemoryDataSize";
    if (!config.isMember(key)) return;
    const int64_t size = std::max<int64_t>(config.find(key).asInt64(), 0) * kMebibyte;
    const uint64_t previous = memory_->SetCapacity(static_cast<uint64_t>(size));
    kPoolLog(kLogInfo, "Set memory storage bucket data capacity(%ld to %ld bytes)...", static_cast<int64_t>(previous),
             size);
}

void Pool::OpenCacheBucket(const json::Value& config, const std::string& dataDirectory) {
    std::string directory = config.find("core.data.cacheDirectory").asString();
    common::Trim(directory);
    // Without any directory the cache would land at the file-system root.
    if (directory.empty() && !dataDirectory.empty()) directory = dataDirectory + "/rvn-dcaches";
    const int64_t days = config.find("core.data.cacheMaxReserveTime").asInt();
    const int64_t seconds = std::min<int64_t>(days * kSecondsPerDay, INT32_MAX);
    auto cache = std::make_shared<CacheBucket>(directory);
    const bool opened = !directory.empty() &&
                        cache->Open(config.find("core.data.cacheDataCapacity").asInt64() * kMebibyte,
                                    config.find("core.data.cacheMaxItemCount").asInt(), static_cast<int32_t>(seconds));
    if (!opened) {
        kPoolLog(kLogInfo, "Open cache bucket failed, directory(%s)", directory.c_str());
        return;
    }
    cache_ = cache;
}

bool Pool::Exit() {
    kPoolLog(kLogInfo, "Exiting....");
    for (const std::shared_ptr<Bucket>& bucket : buckets_) bucket->Close();
    if (cache_) cache_->Close();
    kPoolLog(kLogInfo, "Exited");
    return true;
}

std::shared_ptr<Bucket> Pool::GetDefaultBucket() const {
    if (disk_ && disk_->IsOpen()) return disk_;
    return memory_;
}

}  // namespace core::storage
