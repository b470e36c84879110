#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"

#include "platform/ui/ImageView.h"

void UIImageViewWNWebCache::wn_setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                               const std::shared_ptr<ui::Image>& placeholder,
                                               ImageLoader::Completion completed) {
    load(imageView, url, placeholder, 0, std::move(completed));
}

void UIImageViewWNWebCache::wn_setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                               const std::shared_ptr<ui::Image>& placeholder) {
    load(imageView, url, placeholder, 0, nullptr);
}

void UIImageViewWNWebCache::wn_setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                               const std::shared_ptr<ui::Image>& placeholder, unsigned options) {
    load(imageView, url, placeholder, options, nullptr);
}

void UIImageViewWNWebCache::load(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                 const std::shared_ptr<ui::Image>& placeholder, unsigned options,
                                 ImageLoader::Completion completed) {
    imageView->setImage(placeholder);
    // A reused cell asks again for another row's picture before the first
    // answer comes; only the answer for the latest address may show.
    imageView->setImageURL(url);
    std::weak_ptr<ui::ImageView> weak = imageView;
    ImageLoader::shared().loadImage(url, options,
                                    [weak, completed](const std::shared_ptr<ui::Image>& image, const std::string& error,
                                                      ImageLoader::CacheType cacheType, const std::string& loadedUrl) {
                                        auto view = weak.lock();
                                        if (view && view->imageURL() != loadedUrl) return;
                                        if (view) {
                                            if (image) view->setImage(image);
                                            // A fresh picture fades in to the view's own alpha, which a
                                            // faint view (a badge behind the players) keeps.
                                            if (cacheType == ImageLoader::CacheType::None) {
                                                const double shown = view->alpha();
                                                view->setAlpha(0);
                                                ui::View::animate(
                                                    kFadeDuration, [view, shown] { view->setAlpha(shown); },
                                                    [weak, shown](bool) {
                                                        if (auto faded = weak.lock()) faded->setAlpha(shown);
                                                    });
                                            }
                                        }
                                        if (completed) completed(image, error, cacheType, loadedUrl);
                                    });
}
