#pragma once
#include <cstdint>

namespace core::common {

// What the file system reports about one path. Times are seconds since 1970.
struct FileInfo {
    bool isDirectory = false;
    int64_t changeTime = 0;  // status change (ctime)
    int64_t modifyTime = 0;
    int64_t accessTime = 0;
    int64_t size = -1;  // bytes; -1 when it was not read
};

}  // namespace core::common
