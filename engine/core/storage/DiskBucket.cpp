#include "engine/core/storage/DiskBucket.h"

#include "engine/core/common/Clock.h"
#include "engine/core/common/DiskInfo.h"
#include "engine/core/common/File.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/Process.h"
#include "engine/core/common/System.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/storage/DiskBlock.h"

namespace core::storage {

using common::File;
using namespace core::common::log_names;

namespace {

constexpr LogScope kDiskBucketLog{"core::storage::DiskBucket"};

constexpr uint32_t kDiskMaxBlockCount = 200;
constexpr uint64_t kDiskCeiling = 1048576000;  // 1000 MiB
constexpr int kEvictionsBeforeRetry = 10;

}  // namespace

DiskBucket::DiskBucket(const std::string& directory)
    : Bucket("disk", kDiskMaxBlockCount), directory_(File::NormalizePath(directory)) {}

DiskBucket::~DiskBucket() = default;

bool DiskBucket::Open() {
    if (open_ || directory_.empty()) return true;
    if (!File::CreateDirectory(directory_, 0755, true)) {
        const int code = common::GetLastErrorCode();
        kDiskBucketLog(kLogError, "Open to create block directory(%s) failed (%u:%s)", directory_.c_str(),
                       static_cast<unsigned>(code), common::GetErrorText(code).c_str());
        return false;
    }
    common::DiskInfo disk;
    common::System::GetDiskInfo(directory_, disk);
    usedSize_ = 0;
    SizeFromAvailable(disk.available, kDiskCeiling);
    open_ = true;
    kDiskBucketLog(kLogInfo, "Open block path(%s) successfully, data capacity(%ld bytes)", directory_.c_str(),
                   static_cast<int64_t>(capacity_));
    return true;
}

bool DiskBucket::Close() {
    open_ = false;
    if (blocks_.empty() && directory_.empty()) return true;
    kDiskBucketLog(kLogInfo, "Closing....");
    for (auto& [key, block] : blocks_) {
        if (block) block->Close();
    }
    blocks_.clear();
    usedSize_ = 0;
    if (!directory_.empty()) File::RemoveDirectory(directory_, true);
    directory_.clear();
    kDiskBucketLog(kLogInfo, "Closed");
    return true;
}

bool DiskBucket::Exists(const std::string& key) { return FindBlock(key) != nullptr; }

bool DiskBucket::IsUrgent(const std::string& key) {
    const std::shared_ptr<DiskBlock> block = FindBlock(key);
    return block && block->IsUrgent();
}

int64_t DiskBucket::Read(const std::string& key, uint64_t offset, void* buffer, uint64_t length) {
    const std::shared_ptr<DiskBlock> block = FindBlock(key);
    if (!block) return -1;
    return block->Read(offset, buffer, length);
}

bool DiskBucket::Write(const std::string& key, uint64_t offset, const void* data, uint64_t length) {
    if (offset + length < offset) return false;  // the range would wrap
    while (capacity_ < usedSize_ + length) {
        if (ClearExpireBlock(key) == 0) break;
    }
    auto entry = blocks_.try_emplace(key).first;
    if (!entry->second && !CreateBlock(key, entry->second)) {
        for (int i = 0; i < kEvictionsBeforeRetry; ++i) ClearExpireBlock(key);
        entry = blocks_.find(key);
        if (!CreateBlock(key, entry->second)) {
            DropEmptyEntry(key);
            ClearOverflowBlocks(key);
            return false;
        }
    }
    DiskBlock& block = *entry->second;
    const uint64_t before = block.GetSize();
    const bool written = block.Write(offset, data, length);
    usedSize_ = usedSize_ - before + block.GetSize();
    if (!written) ClearOverflowBlocks(key);
    return written;
}

bool DiskBucket::Reserve(const std::string& key, uint64_t length) {
    auto entry = blocks_.try_emplace(key).first;
    if (!entry->second && !CreateBlock(key, entry->second)) {
        DropEmptyEntry(key);
        return false;
    }
    DiskBlock& block = *entry->second;
    const uint64_t before = block.GetSize();
    const bool reserved = block.Reserve(length);
    usedSize_ = usedSize_ - before + block.GetSize();
    return reserved;
}

bool DiskBucket::SetUrgent(const std::string& key, bool flag) {
    const std::shared_ptr<DiskBlock> block = FindBlock(key);
    if (!block) return false;
    block->SetUrgent(flag, common::GetTickMicroseconds());
    return true;
}

int DiskBucket::OpenBlockFile(const std::string& key) {
    const std::shared_ptr<DiskBlock> block = FindBlock(key);
    return block ? block->Duplicate() : -1;
}

bool DiskBucket::Remove(const std::string& key) {
    const auto found = blocks_.find(key);
    if (found == blocks_.end() || !found->second) return false;
    const std::shared_ptr<DiskBlock> block = found->second;
    usedSize_ -= block->GetSize();
    blocks_.erase(found);
    return block->Remove();
}

int DiskBucket::ClearExpireBlock(const std::string& keep) {
    auto oldest = blocks_.end();
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (it->first == keep || !it->second) continue;
        if (oldest == blocks_.end() || it->second->GetLastWriteTime() < oldest->second->GetLastWriteTime()) {
            oldest = it;
        }
    }
    if (oldest == blocks_.end()) return 0;
    const std::shared_ptr<DiskBlock> block = oldest->second;
    kDiskBucketLog(kLogInfo,
                   "Clear expire block(%s), size(%d), "
                   "last write(%s)",
                   oldest->first.c_str(), static_cast<int>(block->GetSize()),
                   common::FormatPreciseTime(block->GetLastWriteTime(), false).c_str());
    usedSize_ -= block->GetSize();
    blocks_.erase(oldest);
    block->Remove();
    return 1;
}

int DiskBucket::ClearOverflowBlocks(const std::string& keep) {
    kDiskBucketLog(kLogInfo,
                   "Start to clear overflow blocks, "
                   "max reserved(%d), current(%s)...",
                   static_cast<int>(maxBlockCount_), std::to_string(blocks_.size()).c_str());
    int removed = 0;
    while (blocks_.size() > maxBlockCount_ && ClearExpireBlock(keep) == 1) ++removed;
    kDiskBucketLog(kLogInfo,
                   "Clear completed, removed %d non-urgent "
                   "blocks, current(%s)",
                   removed, std::to_string(blocks_.size()).c_str());
    return removed;
}

std::string DiskBucket::GetBlockPath(const std::string& key) const {
    return directory_ + "/" + File::GetLegalFileName(key, "-") + ".block";
}

std::shared_ptr<DiskBlock> DiskBucket::FindBlock(const std::string& key) const {
    const auto found = blocks_.find(key);
    return found == blocks_.end() ? nullptr : found->second;
}

bool DiskBucket::CreateBlock(const std::string& key, std::shared_ptr<DiskBlock>& slot) {
    if (!open_) return false;
    while (blocks_.size() > maxBlockCount_ && ClearExpireBlock(key) == 1) continue;
    auto block = std::make_shared<DiskBlock>();
    if (!block->Open(GetBlockPath(key))) {
        kDiskBucketLog(kLogError, "Open bucket to reserve failed, object(%s)", key.c_str());
        return false;
    }
    slot = block;
    return true;
}

void DiskBucket::DropEmptyEntry(const std::string& key) {
    const auto found = blocks_.find(key);
    if (found != blocks_.end() && !found->second) blocks_.erase(found);
}

}  // namespace core::storage
