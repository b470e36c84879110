#pragma once
#include <cstdint>
#include <string>

namespace core::storage {

// One block of the memory bucket. Times are engine-clock microseconds.
struct MemoryBlock {
    bool urgent = false;
    int64_t lastAccessTime = 0;  // every read, write and reserve
    int64_t lastWriteTime = 0;   // every write and reserve; eviction order
    int64_t urgentTime = 0;      // when the flag was last set
    std::string data;            // its length is the block's size
};

}  // namespace core::storage
