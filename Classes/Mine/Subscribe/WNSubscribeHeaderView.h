#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

// The editor's title bar: "我的赛事" with an edit button over the user's own
// list, "关注赛事" over a competition group.
class WNSubscribeHeaderView : public ui::View {
public:
    explicit WNSubscribeHeaderView(const ui::Rect& frame);

    std::shared_ptr<ui::Label> titleLabel;
    // Selected: the grid is in edit mode ("完成").
    std::shared_ptr<ui::Button> editButton;

    bool isMineItem() const { return isMineItem_; }
    void setIsMineItem(bool mine);

private:
    bool isMineItem_ = false;
};
