#include "Classes/Helpers/WNLoadingManager.h"

#include <cstdio>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace {

std::shared_ptr<ui::ImageView> loadingAnimationView(const ui::Rect& frame) {
    auto imageView = std::make_shared<ui::ImageView>(frame);
    imageView->setImage(ui::Image::named("loding_D1"));
    std::vector<std::shared_ptr<ui::Image>> frames;
    for (int i = 1; i <= WNLoadingManager::kFrameCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "loding_D%d", i);
        auto image = ui::Image::named(name);
        if (image && image->hasFile()) frames.push_back(image);
    }
    imageView->setAnimationImages(std::move(frames));
    imageView->setAnimationDuration(3);
    imageView->setAnimationRepeatCount(0);
    imageView->startAnimating();
    return imageView;
}

}  // namespace

void WNLoadingManager::createHUD() {
    if (hud_) return;
    auto hud = newTextHUD();
    hud->setMargin(0);
    // The HUD's own panel is drawn out of sight; only the panel below shows.
    hud->setYOffset(ui::Screen::main().size().height);
    auto size = hud->bounds().size;
    auto panel = std::make_shared<ui::View>(ui::Rect{{(size.width - 120) / 2, (size.height - 120) / 2}, {120, 120}});
    panel->setBackgroundColor(ui::Color::withWhite(1, 0));
    panel->layer().setCornerRadius(5);
    panel->setClipsToBounds(true);
    panel->addSubview(loadingAnimationView({{0, 0}, {120, 120}}));
    hud->addSubview(panel);
    hud->setRemoveFromSuperViewOnHide(true);
    install(hud);
}

void WNLoadingManager::addWaitingViewInCurrentView(const std::shared_ptr<ui::View>& view, const std::string& text) {
    if (!view) return;
    cancelTheWaitingViewFromCurrentView(view);
    auto size = view->bounds().size;
    auto waiting = std::make_shared<ui::View>(ui::Rect{{(size.width - 300) / 2, (size.height - 300) / 2}, {300, 300}});
    auto hud = std::make_shared<ui::ProgressHud>(waiting);
    hud->setMode(ui::ProgressHud::Mode::Indeterminate);
    hud->setLabelText(text);
    hud->setDimBackground(false);
    waiting->addSubview(hud);
    hud->show(true);
    waiting->setTag(kWaitingViewTag);
    view->addSubview(waiting);
}

void WNLoadingManager::cancelTheWaitingViewFromCurrentView(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    for (auto& subview : view->subviews()) {
        if (subview->tag() == kWaitingViewTag) {
            subview->removeFromSuperview();
            return;
        }
    }
}
