#pragma once
#include <atomic>
#include <cstdint>

namespace ui {

// The image loader's cache of decoded pictures. Only its size limit exists
// so far; pictures are not cached yet.
class ImageCache {
public:
    static ImageCache& shared();
    // Bytes the memory cache may hold; 0 means no limit.
    uint64_t maxCacheSize() const { return maxCacheSize_; }
    void setMaxCacheSize(uint64_t bytes) { maxCacheSize_ = bytes; }

private:
    std::atomic<uint64_t> maxCacheSize_{0};
};

}  // namespace ui
