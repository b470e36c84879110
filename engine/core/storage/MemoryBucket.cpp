#include "engine/core/storage/MemoryBucket.h"

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/MemoryInfo.h"
#include "engine/core/common/Process.h"
#include "engine/core/common/System.h"
#include "engine/core/common/TimeFormat.h"

namespace core::storage {

using common::GetTickMicroseconds;
using namespace core::common::log_names;

namespace {

constexpr LogScope kMemoryBucketLog{"core::storage::MemoryBucket"};

constexpr uint64_t kMemoryCeiling = 62914560;  // 60 MiB

}  // namespace

MemoryBucket::MemoryBucket() : Bucket("memory", 500) {}

MemoryBucket::~MemoryBucket() { DropAll(); }

bool MemoryBucket::Open() {
    DropAll();
    common::MemoryInfo memory;
    if (!common::System::GetMemoryInfo(memory)) {
        const int code = common::GetLastErrorCode();
        kMemoryBucketLog(kLogError, "Query system physical memory info failed (%u:%s)", static_cast<unsigned>(code),
                         common::GetErrorText(code).c_str());
        memory = common::MemoryInfo();
    }
    SizeFromAvailable(memory.availableBytes, kMemoryCeiling);
    kMemoryBucketLog(kLogInfo,
                     "System physical memory total size(%lu Bytes), "
                     "available %lu Bytes, using %ld Bytes",
                     memory.totalBytes, memory.availableBytes, static_cast<int64_t>(capacity_));
    kMemoryBucketLog(kLogInfo, "Open successfully");
    open_ = true;
    return true;
}

bool MemoryBucket::Close() {
    kMemoryBucketLog(kLogInfo, "Closing....");
    open_ = false;
    DropAll();
    kMemoryBucketLog(kLogInfo, "Closed");
    return true;
}

bool MemoryBucket::Exists(const std::string& key) { return blocks_.count(key) != 0; }

bool MemoryBucket::IsUrgent(const std::string& key) {
    const auto found = blocks_.find(key);
    return found != blocks_.end() && found->second.urgent;
}

int64_t MemoryBucket::Read(const std::string& key, uint64_t offset, void* buffer, uint64_t length) {
    const auto found = blocks_.find(key);
    if (found == blocks_.end()) return -1;
    MemoryBlock& block = found->second;
    block.lastAccessTime = GetTickMicroseconds();
    const uint64_t size = block.Size();
    if (buffer == nullptr) return static_cast<int64_t>(offset < size ? size - offset : 0);
    return block.Read(offset, buffer, length);
}

bool MemoryBucket::Write(const std::string& key, uint64_t offset, const void* data, uint64_t length) {
    return StoreRun(key, offset, {std::string_view(static_cast<const char*>(data), length)});
}

bool MemoryBucket::WriteRun(const std::string& key, uint64_t offset, const std::vector<std::string_view>& parts) {
    return StoreRun(key, offset, parts);
}

bool MemoryBucket::StoreRun(const std::string& key, uint64_t offset, const std::vector<std::string_view>& parts) {
    uint64_t length = 0;
    for (const std::string_view part : parts) length += part.size();
    if (offset + length < offset) return false;  // the range would wrap
    while (capacity_ < usedSize_ + length) {
        if (ClearExpireBlock(key) == 0) break;
    }
    MemoryBlock& block = FindOrCreate(key);
    block.lastAccessTime = block.lastWriteTime = GetTickMicroseconds();
    const uint64_t before = block.Size();
    const bool written = block.WriteRun(offset, parts);
    usedSize_ += block.Size() - before;
    if (!written) LogFailure("write", key);
    return written;
}

bool MemoryBucket::Reserve(const std::string& key, uint64_t length) {
    MemoryBlock& block = FindOrCreate(key);
    block.lastAccessTime = block.lastWriteTime = GetTickMicroseconds();
    const uint64_t before = block.Size();
    const bool grown = block.Grow(length);
    usedSize_ += block.Size() - before;
    if (!grown) LogFailure("reserve", key);
    return grown;
}

int MemoryBucket::OpenBlockFile(const std::string& key) {
    const auto found = blocks_.find(key);
    return found == blocks_.end() ? -1 : found->second.Duplicate();
}

bool MemoryBucket::SetUrgent(const std::string& key, bool flag) {
    const auto found = blocks_.find(key);
    if (found == blocks_.end()) return false;
    found->second.urgent = flag;
    if (flag) found->second.urgentTime = GetTickMicroseconds();
    return true;
}

bool MemoryBucket::Remove(const std::string& key) {
    const auto found = blocks_.find(key);
    if (found == blocks_.end()) return false;
    Drop(found);
    return true;
}

int MemoryBucket::ClearExpireBlock(const std::string& keep) {
    auto oldest = blocks_.end();
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (it->first == keep) continue;
        if (oldest == blocks_.end() || it->second.lastWriteTime < oldest->second.lastWriteTime) {
            oldest = it;
        }
    }
    if (oldest == blocks_.end()) return 0;
    const MemoryBlock& block = oldest->second;
    kMemoryBucketLog(kLogInfo,
                     "Clear expire block(%s), size(%d), "
                     "last write(%s)",
                     oldest->first.c_str(), static_cast<int>(block.Size()),
                     common::FormatPreciseTime(block.lastWriteTime, false).c_str());
    Drop(oldest);
    return 1;
}

std::map<std::string, MemoryBlock>::iterator MemoryBucket::Drop(std::map<std::string, MemoryBlock>::iterator block) {
    usedSize_ -= block->second.Size();
    releaser_.Release(block->second.TakeDescriptor());
    return blocks_.erase(block);
}

void MemoryBucket::DropAll() {
    for (auto block = blocks_.begin(); block != blocks_.end();) block = Drop(block);
    usedSize_ = 0;
}

MemoryBlock& MemoryBucket::FindOrCreate(const std::string& key) { return blocks_[key]; }

void MemoryBucket::LogFailure(const char* action, const std::string& key) {
    const int code = common::GetLastErrorCode();
    kMemoryBucketLog(kLogError, "Memory block(%s) %s failed (%u:%s)", key.c_str(), action, static_cast<unsigned>(code),
                     common::GetErrorText(code).c_str());
}

}  // namespace core::storage
