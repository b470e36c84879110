#include "platform/ui/ImageCache.h"

#include "platform/ui/Image.h"

namespace ui {

ImageCache& ImageCache::shared() {
    static ImageCache cache;
    return cache;
}

uint64_t ImageCache::maxCacheSize() const {
    std::lock_guard lock(mutex_);
    return maxCacheSize_;
}

void ImageCache::setMaxCacheSize(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    maxCacheSize_ = bytes;
    trimLocked();
}

std::shared_ptr<Image> ImageCache::imageForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->image;
}

void ImageCache::storeImage(const std::string& key, std::shared_ptr<Image> image) {
    if (!image) return removeImage(key);
    uint64_t cost = image->cost();
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) eraseLocked(it->second);
    if (maxCacheSize_ > 0 && cost > maxCacheSize_) return;
    order_.push_front({key, std::move(image), cost});
    index_[key] = order_.begin();
    totalCost_ += cost;
    trimLocked();
}

void ImageCache::removeImage(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) eraseLocked(it->second);
}

void ImageCache::clear() {
    std::lock_guard lock(mutex_);
    order_.clear();
    index_.clear();
    totalCost_ = 0;
}

uint64_t ImageCache::totalCost() const {
    std::lock_guard lock(mutex_);
    return totalCost_;
}

size_t ImageCache::count() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

void ImageCache::eraseLocked(Order::iterator entry) {
    totalCost_ -= entry->cost;
    index_.erase(entry->key);
    order_.erase(entry);
}

void ImageCache::trimLocked() {
    while (maxCacheSize_ > 0 && totalCost_ > maxCacheSize_ && !order_.empty()) eraseLocked(std::prev(order_.end()));
}

}  // namespace ui
