#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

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
    struct Entry {
        std::string key;
        std::shared_ptr<Image> image;
        uint64_t cost;
    };
    using Order = std::list<Entry>;  // most recently used first

    void eraseLocked(Order::iterator entry);
    void trimLocked();

    mutable std::mutex mutex_;
    uint64_t maxCacheSize_ = 0;
    uint64_t totalCost_ = 0;
    Order order_;
    std::unordered_map<std::string, Order::iterator> index_;
};

}  // namespace ui
