#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ui {
class Image;
class ImageCache;
}  // namespace ui
namespace net {
class HttpSession;
}

// Loads pictures by URL through a memory cache of decoded pictures (the
// shared ui::ImageCache, whose byte limit the start-up sets), then a disk
// cache of the files (a folder in Caches), then the network. Main loop only.
class ImageLoader {
public:
    enum class CacheType { None, Disk, Memory };
    // image (null on failure), error text (empty on success), where the
    // image came from, and the URL asked for.
    using Completion = std::function<void(const std::shared_ptr<ui::Image>& image, const std::string& error,
                                          CacheType cacheType, const std::string& url)>;

    static ImageLoader& shared();
    explicit ImageLoader(std::filesystem::path diskCacheDirectory);
    ImageLoader(std::filesystem::path diskCacheDirectory, ui::ImageCache& memoryCache);
    ~ImageLoader();

    // A cached image completes at once; a download completes later on the
    // main loop. options are the caller's loader options, kept for the
    // request (no option changes the road yet).
    void loadImage(const std::string& url, unsigned options, Completion completion);

    std::shared_ptr<ui::Image> imageFromMemoryCache(const std::string& url) const;
    void clearMemory();
    void clearDisk();

private:
    std::filesystem::path diskPath(const std::string& url) const;
    void download(const std::string& url, Completion completion);
    void store(const std::string& url, const std::shared_ptr<ui::Image>& image, const std::string* bytes);

    std::filesystem::path directory_;
    ui::ImageCache& memory_;
    std::unique_ptr<net::HttpSession> session_;
};
