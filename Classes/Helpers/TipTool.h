#pragma once
#include <memory>
#include <string>

#include "Classes/Helpers/TipHudManager.h"

// Text tips: a page's own tip manager, and one-off tips on any view (each
// call makes its own HUD, so several can stand at once).
class TipTool : public TipHudManager {
public:
    using TipHudManager::TipHudManager;

    // Shown on the view's superview for 1 s; nothing when it has none.
    static void showTipText(const std::string& text, const std::shared_ptr<ui::View>& view);
    static void showBottomTipText(const std::string& text, const std::shared_ptr<ui::View>& view);
    static std::shared_ptr<ui::ProgressHud> showTipText(const std::string& text, const std::shared_ptr<ui::View>& view,
                                                        double showTime);
    // 150 points below the centre.
    static std::shared_ptr<ui::ProgressHud> showBottomTipText(const std::string& text,
                                                              const std::shared_ptr<ui::View>& view, double showTime);

protected:
    void createHUD() override;

private:
    static std::shared_ptr<ui::ProgressHud> showText(const std::string& text, const std::shared_ptr<ui::View>& view,
                                                     double showTime, double yOffset);
};
