#include "Classes/Helpers/Views/ImageLoader.h"

#include <fstream>

#include "Classes/Helpers/Extensions/Util.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/AnswerLimits.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"

namespace {

std::optional<std::string> readBytes(const std::filesystem::path& file) { return foundation::AtomicFile::read(file); }

}  // namespace

ImageLoader& ImageLoader::shared() {
    static ImageLoader loader(foundation::Sandbox::cachesDirectory() / "ImageCache");
    return loader;
}

ImageLoader::ImageLoader(std::filesystem::path diskCacheDirectory)
    : ImageLoader(std::move(diskCacheDirectory), ui::ImageCache::shared()) {}

ImageLoader::ImageLoader(std::filesystem::path diskCacheDirectory, ui::ImageCache& memoryCache)
    : directory_(std::move(diskCacheDirectory)), memory_(memoryCache), session_(std::make_unique<net::HttpSession>()) {
    session_->setResponseSerializer(net::HttpResponseSerializer::data());
}

ImageLoader::~ImageLoader() = default;

// The file is named after the URL's MD5, so no URL text reaches the path.
std::filesystem::path ImageLoader::diskPath(const std::string& url) const { return directory_ / Util::md5Hash(url); }

void ImageLoader::loadImage(const std::string& url, unsigned options, Completion completion) {
    if (auto image = imageFromMemoryCache(url)) {
        completion(image, {}, CacheType::Memory, url);
        return;
    }
    if (auto bytes = readBytes(diskPath(url))) {
        if (auto image = ui::Image::fromData(*bytes)) {
            store(url, image, nullptr);
            completion(image, {}, CacheType::Disk, url);
            return;
        }
    }
    download(url, std::move(completion));
}

void ImageLoader::download(const std::string& url, Completion completion) {
    net::HttpRequest request;
    request.url = url;
    request.maxBodyBytes = net::AnswerLimits::kPicture;
    session_->dataTask(request, [this, url, completion](const net::HttpTaskPtr&, const net::HttpResult& result) {
        if (!result.ok()) {
            completion(nullptr, result.error->description(), CacheType::None, url);
            return;
        }
        auto image = ui::Image::fromData(result.response.body);
        if (!image) {
            completion(nullptr, "not a picture", CacheType::None, url);
            return;
        }
        store(url, image, &result.response.body);
        completion(image, {}, CacheType::None, url);
    });
}

void ImageLoader::store(const std::string& url, const std::shared_ptr<ui::Image>& image, const std::string* bytes) {
    memory_.storeImage(url, image);
    if (!bytes) return;
    std::error_code ignored;
    std::filesystem::create_directories(directory_, ignored);
    std::ofstream out(diskPath(url), std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
}

std::shared_ptr<ui::Image> ImageLoader::imageFromMemoryCache(const std::string& url) const {
    return memory_.imageForKey(url);
}

void ImageLoader::clearMemory() { memory_.clear(); }

void ImageLoader::clearDisk() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}
