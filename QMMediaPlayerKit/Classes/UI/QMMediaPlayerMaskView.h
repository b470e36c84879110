#pragma once
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
}

// The dark layer over a video that has played to its end: a replay button,
// and a back button in full screen. Taps go to the two blocks.
class QMMediaPlayerMaskView : public ui::View {
public:
    // Distance of the full-screen back button from the top-left corner.
    static constexpr double kBackButtonInset = 40;

    QMMediaPlayerMaskView();

    std::function<void()> replayBlock;
    std::function<void()> backBlock;

    bool isFullScreen() const { return fullScreen_; }
    void setFullScreen(bool fullScreen);
    const std::shared_ptr<ui::Button>& replayButton() const { return replayButton_; }
    const std::shared_ptr<ui::Button>& backButton() const { return backButton_; }

    void replay();
    void backButtonAction();
    void updateConstraints() override;
    std::string className() const override { return "QMMediaPlayerMaskView"; }

private:
    std::shared_ptr<ui::Button> replayButton_;
    std::shared_ptr<ui::Button> backButton_;
    bool fullScreen_ = false;
};
