#include "engine/core/storage/DiskBlock.h"

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/Process.h"

namespace core::storage {

using common::File;
using common::GetTickMicroseconds;
using common::kLogError;
using common::LogScope;

namespace {

constexpr LogScope kLog{"core::storage::DiskBlock"};

constexpr uint32_t kCreateFlags = File::kWrite | File::kBinary;
constexpr uint32_t kOpenFlags = File::kRead | File::kWrite | File::kBinary;

unsigned LastCode() { return static_cast<unsigned>(common::GetLastErrorCode()); }

std::string LastText() { return common::GetErrorText(-1); }

bool CreateEmptyFile(const std::string& path) {
    const std::string directory = File::GetDirectory(path);
    if (!directory.empty() && !File::Exists(directory) &&
        !File::CreateDirectory(directory, 0755, true)) {
        const unsigned code = LastCode();
        kLog(kLogError, "Create directory(%s) failed (%u:%s)", directory.c_str(), code, LastText().c_str());
    }
    File created;
    if (!created.Open(path, kCreateFlags)) {
        const unsigned code = LastCode();
        kLog(kLogError, "Create file(%s) failed (%u:%s)", path.c_str(), code, LastText().c_str());
        return false;
    }
    created.Close();
    return true;
}

}  // namespace

bool DiskBlock::Open(const std::string& path) {
    if (file_.IsOpen()) file_.Close();
    size_ = 0;
    if (!File::Exists(path) && !CreateEmptyFile(path)) return false;
    if (!file_.Open(path, kOpenFlags)) {
        const unsigned code = LastCode();
        kLog(kLogError, "Open file(%s) failed, mode(0x%x) (%u:%s)", path.c_str(), kOpenFlags, code, LastText().c_str());
        return false;
    }
    path_ = path;
    return true;
}

int64_t DiskBlock::Read(uint64_t offset, void* buffer, uint64_t length) {
    if (!file_.IsOpen()) return -1;
    lastAccessTime_ = GetTickMicroseconds();
    const uint64_t available = offset < size_ ? size_ - offset : 0;
    if (buffer == nullptr) return static_cast<int64_t>(available);
    if (available == 0) return 0;
    if (!file_.Seek(static_cast<int64_t>(offset), 0)) {
        const unsigned code = LastCode();
        kLog(kLogError, "Seek read file(%s) to %lu failed (%u:%s)", path_.c_str(), offset, code, LastText().c_str());
        return -1;
    }
    return static_cast<int64_t>(file_.Read(buffer, 1, std::min(available, length)));
}

bool DiskBlock::Flush() { return file_.IsOpen() && file_.Flush(); }

bool DiskBlock::Write(uint64_t offset, const void* data, uint64_t length) {
    if (!file_.IsOpen()) return false;
    lastAccessTime_ = lastWriteTime_ = GetTickMicroseconds();
    if (offset + length > size_ && !SetLength(offset + length, "write")) return false;
    if (!file_.Seek(static_cast<int64_t>(offset), 0)) {
        const unsigned code = LastCode();
        kLog(kLogError, "Seek write file(%s) to %lu failed (%u:%s)", path_.c_str(), offset, code, LastText().c_str());
        return false;
    }
    if (length == 0) return true;
    return file_.Write(data, static_cast<size_t>(length), 1) == 1;
}

bool DiskBlock::Reserve(uint64_t length) {
    if (!file_.IsOpen()) return false;
    lastAccessTime_ = lastWriteTime_ = GetTickMicroseconds();
    if (size_ >= length) return true;
    return SetLength(length, "reserve");
}

bool DiskBlock::SetLength(uint64_t length, const char* purpose) {
    if (!file_.Truncate(static_cast<int64_t>(length))) {
        const unsigned code = LastCode();
        kLog(kLogError, "Set %s file(%s) size to %lu failed (%u:%s)", purpose, path_.c_str(), length, code,
             LastText().c_str());
        return false;
    }
    size_ = length;
    return true;
}

bool DiskBlock::Remove() {
    Close();
    if (path_.empty()) return true;
    if (File::Exists(path_) && !File::Remove(path_)) {
        const unsigned code = LastCode();
        kLog(kLogError, "Remove file(%s) failed (%u:%s)", path_.c_str(), code, LastText().c_str());
        return false;
    }
    return true;
}

void DiskBlock::Close() {
    if (file_.IsOpen()) file_.Close();
    size_ = 0;
}

void DiskBlock::SetUrgent(bool flag, int64_t now) {
    urgent_ = flag;
    urgentTime_ = now;
}

}  // namespace core::storage
