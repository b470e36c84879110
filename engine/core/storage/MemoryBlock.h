#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace core::storage {

// One block of the memory bucket: an anonymous in-memory file whose length
// is the block's size. Bytes go in and out with pread/pwritev, so a block
// being filled never faults in fresh pages of the process one by one (each
// such fault is dear on a virtual machine), and a whole block can leave with
// sendfile. Gaps read as zeros. Times are engine-clock microseconds.
class MemoryBlock {
public:
    MemoryBlock() = default;
    ~MemoryBlock();
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;

    // Creates the file on first use; false when the system has none to give.
    bool Open();
    // Length bytes at offset copied to buffer, at most what the block holds
    // there; -1 on a read error.
    int64_t Read(uint64_t offset, void* buffer, uint64_t length) const;
    // Parts that follow each other from offset on, in as few calls as the
    // system takes them.
    bool WriteRun(uint64_t offset, const std::vector<std::string_view>& parts);
    // Grows the block to size bytes; never shrinks.
    bool Grow(uint64_t size);
    // Hands over the block's own descriptor (or -1) and leaves the block
    // empty; the caller closes it.
    int TakeDescriptor();
    // A new read descriptor of the block's file, or -1; the caller closes it.
    int Duplicate() const;
    uint64_t Size() const { return size_; }

    bool urgent = false;
    int64_t lastAccessTime = 0;  // every read, write and reserve
    int64_t lastWriteTime = 0;   // every write and reserve; eviction order
    int64_t urgentTime = 0;      // when the flag was last set

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace core::storage
