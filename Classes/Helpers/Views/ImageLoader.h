#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ui { class Image; }
namespace net { class HttpSession; }

// Loads pictures by URL through a memory cache, then a disk cache (a folder
// in Caches), then the network. Main loop only.
class ImageLoader {
public:
    enum class CacheType { None, Disk, Memory };
    // image (null on failure), error text (empty on success), where the
    // image came from, and the URL asked for.
    using Completion = std::function<void(const std::shared_ptr<ui::Image>& image, const std::string& error,
                                          CacheType cacheType, const std::string& url)>;

    static ImageLoader& shared();
    explicit ImageLoader(std::filesystem::path diskCacheDirectory);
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
    std::map<std::string, std::shared_ptr<ui::Image>> memory_;
    std::unique_ptr<net::HttpSession> session_;
};
