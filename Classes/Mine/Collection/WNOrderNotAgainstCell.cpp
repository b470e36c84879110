#include "Classes/Mine/Collection/WNOrderNotAgainstCell.h"

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "NetworkService/Model/Match.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

namespace {
constexpr unsigned kPictureLeftCorners = 0b0101;  // top-left and bottom-left
}  // namespace

WNOrderNotAgainstCell::WNOrderNotAgainstCell(std::string reuseIdentifier)
    : WNOrderBaseCell(std::move(reuseIdentifier)) {
    pictureView = makePicture({0, 0, left, borderView->bounds().size.height});
    // Rounded like the card, on its left edge only.
    auto mask = std::make_shared<ui::Layer>();
    mask->setFrame(pictureView->bounds());
    mask->setCornerRadius(4);
    mask->setMaskedCorners(kPictureLeftCorners);
    pictureView->layer().setMask(mask);
    borderView->addSubview(pictureView);
}

void WNOrderNotAgainstCell::loadDataWithMacth(const std::shared_ptr<Match>& row) {
    WNOrderBaseCell::loadDataWithMacth(row);
    std::string url;
    if (row) {
        nlohmann::json urls = row->imageUrls();
        if (urls.is_object() && urls.contains("400*225") && urls["400*225"].is_string())
            url = urls["400*225"].get<std::string>();
    }
    UIImageViewWNWebCache::wn_setImageWithURL(pictureView, url, ui::Image::named("400x224"));
}
