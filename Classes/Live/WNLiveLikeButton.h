#pragma once
#include <memory>

#include "platform/ui/Button.h"

namespace ui {
class Label;
}

// The support button of one side: a pad with the support icon at its outer
// edge and, centred in the space beside it, the number (the title, set by
// the owner) followed by a small "%".
class WNLiveLikeButton : public ui::Button {
public:
    explicit WNLiveLikeButton(bool isLeft);
    ~WNLiveLikeButton() override;

    bool isLeft() const { return isLeft_; }
    const std::shared_ptr<ui::Label>& percentLabel() const { return percentLabel_; }
    void setPercentLabel(std::shared_ptr<ui::Label> label) { percentLabel_ = std::move(label); }

    void layoutSubviews() override;

private:
    void initSideImages();
    void initPercentLabel();

    bool isLeft_;
    // The size of the pad picture, laid out against until the button is sized.
    ui::Size padSize_;
    std::shared_ptr<ui::Label> percentLabel_;
};
