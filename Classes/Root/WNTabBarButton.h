#pragma once
#include <memory>

#include "platform/ui/Button.h"

// A tab button of the left bar: image above title, centred as one block,
// with a selection line on its left edge and no highlighted look.
class WNTabBarButton : public ui::Button {
public:
    WNTabBarButton();
    explicit WNTabBarButton(const ui::Rect& frame);

    std::shared_ptr<ui::View> leftLine() const { return leftLine_.lock(); }

    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override {}
    void layoutSubviews() override;

private:
    void addLeftLine();
    std::weak_ptr<ui::View> leftLine_;
};
