#include "engine/core/storage/MemoryBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace core::storage {

MemoryBlock::~MemoryBlock() {
    if (fd_ >= 0) close(fd_);
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : urgent(other.urgent),
      lastAccessTime(other.lastAccessTime),
      lastWriteTime(other.lastWriteTime),
      urgentTime(other.urgentTime),
      fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)) {}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this == &other) return *this;
    if (fd_ >= 0) close(fd_);
    urgent = other.urgent;
    lastAccessTime = other.lastAccessTime;
    lastWriteTime = other.lastWriteTime;
    urgentTime = other.urgentTime;
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

bool MemoryBlock::Open() {
    if (fd_ < 0) fd_ = memfd_create("memory-block", MFD_CLOEXEC);
    return fd_ >= 0;
}

int64_t MemoryBlock::Read(uint64_t offset, void* buffer, uint64_t length) const {
    if (offset >= size_) return 0;
    const uint64_t wanted = std::min(length, size_ - offset);
    uint64_t done = 0;
    while (done < wanted) {
        const ssize_t read =
            pread(fd_, static_cast<char*>(buffer) + done, wanted - done, static_cast<off_t>(offset + done));
        if (read < 0) return -1;
        if (read == 0) break;
        done += static_cast<uint64_t>(read);
    }
    return static_cast<int64_t>(done);
}

bool MemoryBlock::WriteRun(uint64_t offset, const std::vector<std::string_view>& parts) {
    uint64_t length = 0;
    for (const std::string_view part : parts) length += part.size();
    if (!Grow(offset + length)) return false;
    std::vector<iovec> vectors;
    vectors.reserve(parts.size());
    for (const std::string_view part : parts) {
        if (!part.empty()) vectors.push_back({const_cast<char*>(part.data()), part.size()});
    }
    size_t next = 0;
    while (next < vectors.size()) {
        const int count = static_cast<int>(std::min<size_t>(vectors.size() - next, IOV_MAX));
        const ssize_t written = pwritev(fd_, vectors.data() + next, count, static_cast<off_t>(offset));
        if (written <= 0) return false;
        offset += static_cast<uint64_t>(written);
        // A short write leaves the rest of a part and the parts after it.
        size_t done = static_cast<size_t>(written);
        while (next < vectors.size() && done >= vectors[next].iov_len) done -= vectors[next++].iov_len;
        if (done > 0) {
            vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + done;
            vectors[next].iov_len -= done;
        }
    }
    return true;
}

bool MemoryBlock::Grow(uint64_t size) {
    if (!Open()) return false;
    if (size <= size_) return true;
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) return false;
    size_ = size;
    return true;
}

int MemoryBlock::TakeDescriptor() {
    size_ = 0;
    return std::exchange(fd_, -1);
}

int MemoryBlock::Duplicate() const { return fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

}  // namespace core::storage
