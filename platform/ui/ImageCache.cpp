#include "platform/ui/ImageCache.h"

#include "platform/ui/Image.h"

namespace ui {

ImageCache& ImageCache::shared() {
    static ImageCache cache;
    return cache;
}

uint64_t ImageCache::maxCacheSize() const {
    uint64_t bytes = pictures_.capacity();
    return bytes == kNoLimit ? 0 : bytes;
}

void ImageCache::setMaxCacheSize(uint64_t bytes) { pictures_.setCapacity(bytes == 0 ? kNoLimit : bytes); }

std::shared_ptr<Image> ImageCache::imageForKey(const std::string& key) { return pictures_.find(key).value_or(nullptr); }

void ImageCache::storeImage(const std::string& key, std::shared_ptr<Image> image) {
    if (!image) return removeImage(key);
    uint64_t cost = image->cost();
    pictures_.store(key, std::move(image), cost);
}

void ImageCache::removeImage(const std::string& key) { pictures_.remove(key); }

void ImageCache::clear() { pictures_.clear(); }

uint64_t ImageCache::totalCost() const { return pictures_.heldBytes(); }

size_t ImageCache::count() const { return pictures_.count(); }

}  // namespace ui
