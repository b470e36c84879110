#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ByteBoundedCache.h"

namespace ui {

class Image;

// The image loader's memory cache of decoded pictures, by key (the URL).
// It holds at most maxCacheSize bytes of pixels: storing past the limit lets
// go of the pictures used least recently first, and a picture larger than
// the whole limit is not kept. Safe to use from any thread.
class ImageCache {
public:
    static ImageCache& shared();

    // Bytes of pixels the cache may hold; 0 means no limit. Lowering it
    // lets go of pictures at once.
    uint64_t maxCacheSize() const;
    void setMaxCacheSize(uint64_t bytes);

    // Null when absent; a hit counts as a use.
    std::shared_ptr<Image> imageForKey(const std::string& key);
    void storeImage(const std::string& key, std::shared_ptr<Image> image);
    void removeImage(const std::string& key);
    void clear();

    // Bytes of pixels held now, and how many pictures.
    uint64_t totalCost() const;
    size_t count() const;

private:
    static constexpr uint64_t kNoLimit = UINT64_MAX;

    foundation::ByteBoundedCache<std::shared_ptr<Image>> pictures_{kNoLimit};
};

}  // namespace ui
