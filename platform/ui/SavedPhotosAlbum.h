#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Image;

// The device's saved-photos album: each saved picture becomes a PNG file
// "IMG_0001.png", "IMG_0002.png", ... in one folder of the data root
// ("Media/DCIM"). Main loop only; the outcome arrives later on the main loop,
// as the platform's album reports it.
class SavedPhotosAlbum {
public:
    // The error text, empty when the picture was saved.
    using Completion = std::function<void(const std::string& error)>;

    static void writeImage(const std::shared_ptr<Image>& image, Completion completion);
    static std::filesystem::path directory();
    // Tests point the album elsewhere (an unwritable place makes saves
    // fail); an empty path goes back to the data root's folder.
    static void setDirectoryForTesting(std::filesystem::path directory);
    // The album's pictures, oldest first.
    static std::vector<std::filesystem::path> savedFiles();

private:
    static std::string save(const Image& image);
};

}  // namespace ui
