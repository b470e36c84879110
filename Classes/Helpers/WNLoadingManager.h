#pragma once
#include <memory>
#include <string>

#include "Classes/Helpers/TipHudManager.h"

// A tip manager whose HUD shows the application's own 36-frame loading
// animation in place of the HUD's panel.
class WNLoadingManager : public TipHudManager {
public:
    using TipHudManager::TipHudManager;
    static constexpr int kWaitingViewTag = 1111111;
    static constexpr int kFrameCount = 36;

    // A 300 x 300 waiting view with a spinner and the text, centred in the view.
    static void addWaitingViewInCurrentView(const std::shared_ptr<ui::View>& view, const std::string& text);
    static void cancelTheWaitingViewFromCurrentView(const std::shared_ptr<ui::View>& view);

protected:
    void createHUD() override;
};
