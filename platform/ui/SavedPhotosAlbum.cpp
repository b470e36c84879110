#include "platform/ui/SavedPhotosAlbum.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Image.h"

namespace ui {

namespace {

std::filesystem::path& overrideDirectory() {
    static std::filesystem::path directory;
    return directory;
}

bool isAlbumFile(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name.rfind("IMG_", 0) == 0 && file.extension() == ".png";
}

// The first "IMG_nnnn.png" not taken yet.
std::filesystem::path nextFile(const std::filesystem::path& folder) {
    char name[32];
    for (unsigned number = 1;; ++number) {
        std::snprintf(name, sizeof name, "IMG_%04u.png", number);
        std::error_code ec;
        if (!std::filesystem::exists(folder / name, ec)) return folder / name;
    }
}

}  // namespace

std::filesystem::path SavedPhotosAlbum::directory() {
    if (!overrideDirectory().empty()) return overrideDirectory();
    return foundation::Sandbox::homeDirectory() / "Media" / "DCIM";
}

void SavedPhotosAlbum::setDirectoryForTesting(std::filesystem::path directory) {
    overrideDirectory() = std::move(directory);
}

std::vector<std::filesystem::path> SavedPhotosAlbum::savedFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory(), ec), end; !ec && it != end; it.increment(ec))
        if (isAlbumFile(it->path())) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string SavedPhotosAlbum::save(const Image& image) {
    const std::string png = image.pngData();
    if (png.empty()) return "the picture has no pixels";
    std::error_code ec;
    std::filesystem::create_directories(directory(), ec);
    if (ec) return "cannot make the album folder: " + ec.message();
    std::string error;
    if (!foundation::AtomicFile::write(nextFile(directory()), png, 0644, &error))
        return error.empty() ? "cannot write the picture" : error;
    return {};
}

void SavedPhotosAlbum::writeImage(const std::shared_ptr<Image>& image, Completion completion) {
    std::string error = image ? save(*image) : "no picture";
    if (!completion) return;
    foundation::dispatchMain([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

}  // namespace ui
