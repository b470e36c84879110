#include "engine/core/storage/DiskBlock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "engine/core/common/Clock.h"
#include "engine/core/common/File.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/Process.h"

namespace core::storage {

using common::File;
using common::GetTickMicroseconds;
using namespace core::common::log_names;

namespace {

constexpr LogScope kDiskBlockLog{"core::storage::DiskBlock"};

constexpr uint32_t kCreateFlags = File::kWrite | File::kBinary;
constexpr uint32_t kOpenFlags = File::kRead | File::kWrite | File::kBinary;

unsigned LastCode() { return static_cast<unsigned>(common::GetLastErrorCode()); }

std::string LastText() { return common::GetErrorText(-1); }

// Offsets past what the descriptor calls take fail as a seek would.
bool ValidOffset(uint64_t offset) { return offset <= static_cast<uint64_t>(INT64_MAX); }

bool CreateEmptyFile(const std::string& path) {
    const std::string directory = File::GetDirectory(path);
    if (!directory.empty() && !File::Exists(directory) && !File::CreateDirectory(directory, 0755, true)) {
        const unsigned code = LastCode();
        kDiskBlockLog(kLogError, "Create directory(%s) failed (%u:%s)", directory.c_str(), code, LastText().c_str());
    }
    File created;
    if (!created.Open(path, kCreateFlags)) {
        const unsigned code = LastCode();
        kDiskBlockLog(kLogError, "Create file(%s) failed (%u:%s)", path.c_str(), code, LastText().c_str());
        return false;
    }
    created.Close();
    return true;
}

}  // namespace

DiskBlock::~DiskBlock() { Close(); }

bool DiskBlock::Open(const std::string& path) {
    Close();
    if (!File::Exists(path) && !CreateEmptyFile(path)) return false;
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        const unsigned code = LastCode();
        kDiskBlockLog(kLogError, "Open file(%s) failed, mode(0x%x) (%u:%s)", path.c_str(), kOpenFlags, code,
                      LastText().c_str());
        return false;
    }
    path_ = path;
    return true;
}

int64_t DiskBlock::Read(uint64_t offset, void* buffer, uint64_t length) {
    if (fd_ < 0) return -1;
    lastAccessTime_ = GetTickMicroseconds();
    const uint64_t available = offset < size_ ? size_ - offset : 0;
    if (buffer == nullptr) return static_cast<int64_t>(available);
    if (available == 0) return 0;
    if (!ValidOffset(offset)) {
        errno = EINVAL;
        const unsigned code = LastCode();
        kDiskBlockLog(kLogError, "Seek read file(%s) to %lu failed (%u:%s)", path_.c_str(), offset, code,
                      LastText().c_str());
        return -1;
    }
    const uint64_t wanted = std::min(available, length);
    uint64_t done = 0;
    while (done < wanted) {
        const ssize_t read =
            pread(fd_, static_cast<char*>(buffer) + done, wanted - done, static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        done += static_cast<uint64_t>(read);
    }
    return static_cast<int64_t>(done);
}

int DiskBlock::Duplicate() const { return fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

bool DiskBlock::Write(uint64_t offset, const void* data, uint64_t length) {
    if (fd_ < 0) return false;
    lastAccessTime_ = lastWriteTime_ = GetTickMicroseconds();
    if (offset + length > size_ && !SetLength(offset + length, "write")) return false;
    if (!ValidOffset(offset)) {
        errno = EINVAL;
        const unsigned code = LastCode();
        kDiskBlockLog(kLogError, "Seek write file(%s) to %lu failed (%u:%s)", path_.c_str(), offset, code,
                      LastText().c_str());
        return false;
    }
    uint64_t done = 0;
    while (done < length) {
        const ssize_t written =
            pwrite(fd_, static_cast<const char*>(data) + done, length - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<uint64_t>(written);
    }
    return true;
}

bool DiskBlock::Reserve(uint64_t length) {
    if (fd_ < 0) return false;
    lastAccessTime_ = lastWriteTime_ = GetTickMicroseconds();
    if (size_ >= length) return true;
    return SetLength(length, "reserve");
}

bool DiskBlock::SetLength(uint64_t length, const char* purpose) {
    if (length > static_cast<uint64_t>(INT64_MAX) || ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        const unsigned code = LastCode();
        kDiskBlockLog(kLogError, "Set %s file(%s) size to %lu failed (%u:%s)", purpose, path_.c_str(), length, code,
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
        kDiskBlockLog(kLogError, "Remove file(%s) failed (%u:%s)", path_.c_str(), code, LastText().c_str());
        return false;
    }
    return true;
}

void DiskBlock::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    size_ = 0;
}

void DiskBlock::SetUrgent(bool flag, int64_t now) {
    urgent_ = flag;
    urgentTime_ = now;
}

}  // namespace core::storage
