#pragma once
#include <memory>

namespace ui {
class View;
}
class WNLoadingManager;

// Extensions every view gets: its own loading indicator (kept with the view
// for as long as the view lives) and a rounded top-left corner mask.
class WNViewUtility {
public:
    static void wn_showLoading(const std::shared_ptr<ui::View>& view);
    // Hides at once, without animation.
    static void wn_hideLoading(const std::shared_ptr<ui::View>& view);
    static void wn_hideLoading(const std::shared_ptr<ui::View>& view, bool animated);
    static void wn_removeLoading(const std::shared_ptr<ui::View>& view);
    static std::shared_ptr<WNLoadingManager> loadingManager(const std::shared_ptr<ui::View>& view);
    static void setLoadingManager(const std::shared_ptr<ui::View>& view, std::shared_ptr<WNLoadingManager> manager);

    // Masks the layer with the current bounds, top-left corner rounded by 4.
    static void wn_addLeftCornerRadius(const std::shared_ptr<ui::View>& view);
    // Removes that mask; a mask of another kind stays.
    static void wn_removeCornerRadius(const std::shared_ptr<ui::View>& view);
};
