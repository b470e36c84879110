#pragma once
#include <memory>
#include <string>

#include "Classes/Helpers/Views/ImageLoader.h"

namespace ui {
class Image;
class ImageView;
}  // namespace ui

// Image views that load their picture through the image loader: a cached
// picture shows at once, a downloaded one (or a failure) fades in.
class UIImageViewWNWebCache {
public:
    static constexpr double kFadeDuration = 0.5;

    // Shows the placeholder, then the loaded picture; the completion (may be
    // empty) hears the loader's outcome after the fade rule has been applied.
    // A view given another address before the answer comes ignores the
    // answer for the old one: no picture, no fade, no completion.
    static void wn_setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                   const std::shared_ptr<ui::Image>& placeholder, ImageLoader::Completion completed);
    static void wn_setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                   const std::shared_ptr<ui::Image>& placeholder);
    static void wn_setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                   const std::shared_ptr<ui::Image>& placeholder, unsigned options);

private:
    static void load(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                     const std::shared_ptr<ui::Image>& placeholder, unsigned options,
                     ImageLoader::Completion completed);
};
