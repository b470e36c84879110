#include "Classes/Helpers/WNViewUtility.h"

#include <map>
#include <vector>

#include "Classes/Helpers/WNLoadingManager.h"
#include "platform/ui/View.h"

namespace {

// Loading managers by view, dropped once their view is gone.
struct Association {
    std::weak_ptr<ui::View> view;
    std::shared_ptr<WNLoadingManager> manager;
};

std::map<const ui::View*, Association>& associations() {
    static std::map<const ui::View*, Association> table;
    for (auto it = table.begin(); it != table.end();) {
        it = it->second.view.expired() ? table.erase(it) : std::next(it);
    }
    return table;
}

// The corner masks made here, told apart from masks of other kinds.
std::vector<std::weak_ptr<ui::Layer>>& cornerMasks() {
    static std::vector<std::weak_ptr<ui::Layer>> masks;
    std::erase_if(masks, [](const auto& mask) { return mask.expired(); });
    return masks;
}

}  // namespace

std::shared_ptr<WNLoadingManager> WNViewUtility::loadingManager(const std::shared_ptr<ui::View>& view) {
    auto& table = associations();
    auto it = table.find(view.get());
    return it == table.end() ? nullptr : it->second.manager;
}

void WNViewUtility::setLoadingManager(const std::shared_ptr<ui::View>& view,
                                      std::shared_ptr<WNLoadingManager> manager) {
    if (!view) return;
    if (manager)
        associations()[view.get()] = {view, std::move(manager)};
    else
        associations().erase(view.get());
}

void WNViewUtility::wn_showLoading(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    auto manager = loadingManager(view);
    if (!manager) {
        manager = std::make_shared<WNLoadingManager>(view);
        setLoadingManager(view, manager);
    }
    manager->showIndeterminateWithMessage("");
    if (manager->HUD()) view->bringSubviewToFront(manager->HUD().get());
}

void WNViewUtility::wn_hideLoading(const std::shared_ptr<ui::View>& view) { wn_hideLoading(view, false); }

void WNViewUtility::wn_hideLoading(const std::shared_ptr<ui::View>& view, bool animated) {
    auto manager = loadingManager(view);
    if (manager && manager->HUD()) manager->HUD()->hide(animated);
}

void WNViewUtility::wn_removeLoading(const std::shared_ptr<ui::View>& view) {
    auto manager = loadingManager(view);
    if (!manager) return;
    if (manager->HUD()) manager->HUD()->removeFromSuperview();
    setLoadingManager(view, nullptr);
}

void WNViewUtility::wn_addLeftCornerRadius(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    auto mask = std::make_shared<ui::Layer>();
    mask->setFrame(view->bounds());
    mask->setCornerRadius(4);
    mask->setMaskedCorners(1);  // top-left only
    view->layer().setMask(mask);
    cornerMasks().push_back(mask);
}

void WNViewUtility::wn_removeCornerRadius(const std::shared_ptr<ui::View>& view) {
    if (!view || !view->layer().mask()) return;
    for (auto& mask : cornerMasks()) {
        if (mask.lock() == view->layer().mask()) {
            view->layer().setMask(nullptr);
            return;
        }
    }
}
