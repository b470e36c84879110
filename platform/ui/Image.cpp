#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/ui/Bitmap.h"
#include "platform/ui/DumpText.h"
#include "platform/ui/ImageCodec.h"
#include "platform/ui/ImageHeader.h"

#ifndef WN_DEFAULT_IMAGE_DIR
#define WN_DEFAULT_IMAGE_DIR "resources/images"
#endif

namespace ui {

namespace {

std::mutex gMutex;
std::filesystem::path gResourceOverride;
std::map<std::string, std::shared_ptr<Image>> gNamed;

// The header is all we need; 64 KiB holds it for any sane JPEG.
constexpr size_t kHeaderBytes = 64 * 1024;

std::optional<std::string> readHead(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(kHeaderBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::optional<std::string> readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// "@2x" / "@3x" before the extension gives the file's scale.
double scaleOfFile(const std::filesystem::path& file) {
    std::string stem = file.stem().string();
    if (stem.ends_with("@3x")) return 3;
    if (stem.ends_with("@2x")) return 2;
    return 1;
}

std::vector<std::string> candidateFiles(const std::string& name) {
    std::filesystem::path p(name);
    if (p.has_extension()) {
        std::string stem = p.stem().string(), ext = p.extension().string();
        return {stem + "@2x" + ext, name, stem + "@3x" + ext};
    }
    std::vector<std::string> files;
    for (const char* ext : {".png", ".jpg", ".jpeg", ".gif"}) {
        for (const char* suffix : {"@2x", "", "@3x"}) files.push_back(name + suffix + ext);
    }
    return files;
}

}  // namespace

// The decoded pixels, or where to decode them from on first use.
struct Image::Pixels {
    std::mutex mutex;
    std::shared_ptr<const Bitmap> bitmap;
    std::filesystem::path file;  // decoded from when bitmap is still null
    bool decodeTried = false;
};

Image::Image(std::string name, Size size, double scale) : name_(std::move(name)), size_(size), scale_(scale) {}

std::filesystem::path Image::resourceDirectory() {
    {
        std::lock_guard lock(gMutex);
        if (!gResourceOverride.empty()) return gResourceOverride;
    }
    // The same setting names the bundle's resources folder; pictures are in its images folder.
    if (const char* dir = std::getenv("WN_RESOURCES"); dir && *dir) return std::filesystem::path(dir) / "images";
    return WN_DEFAULT_IMAGE_DIR;
}

void Image::setResourceDirectory(const std::filesystem::path& directory) {
    std::lock_guard lock(gMutex);
    gResourceOverride = directory;
    gNamed.clear();
}

void Image::clearCache() {
    std::lock_guard lock(gMutex);
    gNamed.clear();
}

std::shared_ptr<Image> Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    {
        std::lock_guard lock(gMutex);
        if (auto it = gNamed.find(name); it != gNamed.end()) return it->second;
    }
    std::shared_ptr<Image> image;
    // A name is never a path: one that climbs out of the folder finds nothing.
    bool plain = name.find("..") == std::string::npos && name.front() != '/';
    std::filesystem::path dir = resourceDirectory();
    for (auto& candidate : plain ? candidateFiles(name) : std::vector<std::string>{}) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(dir / candidate, ec)) continue;
        image = fromFile(dir / candidate);
        if (image) break;
    }
    if (!image) image = std::make_shared<Image>(name, kMissingSize);
    image->name_ = name;
    std::lock_guard lock(gMutex);
    return gNamed.emplace(name, image).first->second;
}

// Only the header is read here: most named pictures are laid out long
// before (or without ever) being drawn.
std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& file) {
    auto bytes = readHead(file);
    if (!bytes) return nullptr;
    auto pixels = ImageHeader::readSize(*bytes);
    if (!pixels) return nullptr;
    double scale = scaleOfFile(file);
    auto image =
        std::make_shared<Image>(file.stem().string(), Size{pixels->width / scale, pixels->height / scale}, scale);
    image->file_ = file;
    image->pixels_ = std::make_shared<Pixels>();
    image->pixels_->file = file;
    return image;
}

std::shared_ptr<Image> Image::fromData(const std::string& bytes, double scale) {
    auto bitmap = ImageCodec::decode(bytes);
    if (!bitmap) return nullptr;
    return fromBitmap(std::move(*bitmap), scale);
}

std::shared_ptr<Image> Image::fromPixels(int width, int height, std::vector<uint8_t> rgba, double scale) {
    return fromBitmap(Bitmap(width, height, std::move(rgba)), scale);
}

std::shared_ptr<Image> Image::fromBitmap(Bitmap bitmap, double scale) {
    if (bitmap.empty() || scale <= 0) return nullptr;
    Size size{bitmap.width() / scale, bitmap.height() / scale};
    auto image = std::make_shared<Image>(std::string(), size, scale);
    image->pixels_ = std::make_shared<Pixels>();
    image->pixels_->bitmap = std::make_shared<const Bitmap>(std::move(bitmap));
    return image;
}

void Image::setBitmap(Bitmap bitmap) {
    if (bitmap.empty()) return;
    pixels_ = std::make_shared<Pixels>();
    pixels_->bitmap = std::make_shared<const Bitmap>(std::move(bitmap));
}

std::shared_ptr<const Bitmap> Image::bitmap() const {
    if (!frames_.empty()) return frames_.front() ? frames_.front()->bitmap() : nullptr;
    if (!pixels_) return nullptr;
    std::lock_guard lock(pixels_->mutex);
    if (!pixels_->bitmap && !pixels_->decodeTried) {
        pixels_->decodeTried = true;
        auto bytes = readAll(pixels_->file);
        auto decoded = bytes ? ImageCodec::decode(*bytes) : std::nullopt;
        if (decoded) pixels_->bitmap = std::make_shared<const Bitmap>(std::move(*decoded));
    }
    return pixels_->bitmap;
}

size_t Image::cost() const {
    if (!pixels_) return 0;
    std::lock_guard lock(pixels_->mutex);
    return pixels_->bitmap ? pixels_->bitmap->byteCount() : 0;
}

std::string Image::pngData() const {
    auto pixels = bitmap();
    return pixels ? ImageCodec::encodePng(*pixels) : std::string();
}

std::string Image::jpegData(double quality) const {
    auto pixels = bitmap();
    return pixels ? ImageCodec::encodeJpeg(*pixels, quality) : std::string();
}

std::shared_ptr<Image> Image::withColor(const Color& color, Size size) {
    auto image = std::make_shared<Image>(std::string(), size);
    image->fillColor_ = color;
    Bitmap filled(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
    Rgba pixel = Rgba::of(color);
    for (int y = 0; y < filled.height(); ++y) {
        for (int x = 0; x < filled.width(); ++x) filled.setPixel(x, y, pixel);
    }
    if (!filled.empty()) {
        image->pixels_ = std::make_shared<Pixels>();
        image->pixels_->bitmap = std::make_shared<const Bitmap>(std::move(filled));
    }
    return image;
}

std::shared_ptr<Image> Image::animated(std::vector<std::shared_ptr<Image>> frames, double duration) {
    Size size = frames.empty() || !frames.front() ? Size{} : frames.front()->size();
    auto image = std::make_shared<Image>(std::string(), size);
    image->frames_ = std::move(frames);
    image->duration_ = duration;
    return image;
}

std::shared_ptr<Image> Image::resizableImage(const EdgeInsets& capInsets) const {
    auto copy = std::make_shared<Image>(*this);
    copy->capInsets_ = capInsets;
    copy->resizable_ = true;
    return copy;
}

std::shared_ptr<Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
    double right = leftCapWidth > 0 ? size_.width - leftCapWidth - 1 : 0;
    double bottom = topCapHeight > 0 ? size_.height - topCapHeight - 1 : 0;
    return resizableImage({double(topCapHeight), double(leftCapWidth), std::max(bottom, 0.0), std::max(right, 0.0)});
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
    auto copy = std::make_shared<Image>(*this);
    copy->renderingMode_ = mode;
    return copy;
}

std::string Image::description() const {
    if (!name_.empty()) return name_;
    if (fillColor_) return "color:" + fillColor_->hexString();
    if (!frames_.empty()) return "animated:" + std::to_string(frames_.size());
    return "image:" + dumpNumber(size_.width) + "x" + dumpNumber(size_.height);
}

}  // namespace ui
