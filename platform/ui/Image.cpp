#include "platform/ui/Image.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/ui/DumpText.h"
#include "platform/ui/ImageHeader.h"

#ifndef WN_DEFAULT_SOURCE_DIR
#define WN_DEFAULT_SOURCE_DIR "."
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

Image::Image(std::string name, Size size, double scale) : name_(std::move(name)), size_(size), scale_(scale) {}

std::filesystem::path Image::resourceDirectory() {
    {
        std::lock_guard lock(gMutex);
        if (!gResourceOverride.empty()) return gResourceOverride;
    }
    if (const char* dir = std::getenv("WN_RESOURCES"); dir && *dir) return dir;
    return std::filesystem::path(WN_DEFAULT_SOURCE_DIR) / "resources" / "images";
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

std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& file) {
    auto bytes = readHead(file);
    if (!bytes) return nullptr;
    auto image = fromData(*bytes, scaleOfFile(file));
    if (!image) return nullptr;
    image->file_ = file;
    image->name_ = file.stem().string();
    return image;
}

std::shared_ptr<Image> Image::fromData(const std::string& bytes, double scale) {
    auto pixels = ImageHeader::readSize(bytes);
    if (!pixels || scale <= 0) return nullptr;
    return std::make_shared<Image>(std::string(), Size{pixels->width / scale, pixels->height / scale}, scale);
}

std::shared_ptr<Image> Image::withColor(const Color& color, Size size) {
    auto image = std::make_shared<Image>(std::string(), size);
    image->fillColor_ = color;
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
