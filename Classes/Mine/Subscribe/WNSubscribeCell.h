#pragma once
#include <memory>

#include "platform/ui/View.h"

class MenuItem;
namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

// A competition tile of the editor's grid. Its corner badge follows the
// grid: in "我关注的" it removes the tile while editing; in a group it marks a
// followed competition. The badge overhangs the tile and still takes touches.
class WNSubscribeCell : public ui::View {
public:
    static constexpr const char* kReuseIdentifier = "sorted.identifier";

    WNSubscribeCell();

    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    void setMenuItem(std::shared_ptr<MenuItem> item);
    void updateEditState(bool editing, bool mineItem);
    bool isEditing() const { return isEditing_; }
    bool isMineItem() const { return isMineItem_; }
    // A new tile of the same entry and edit state (the follow animation's copy).
    std::shared_ptr<WNSubscribeCell> copy() const;

    std::shared_ptr<ui::View> contentView;
    std::shared_ptr<ui::View> borderView;
    std::shared_ptr<ui::ImageView> iconView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> subscribeButton;

    void layoutSubviews() override;
    ui::View* hitTest(ui::Point point) override;
    std::string className() const override { return "WNSubscribeCell"; }

private:
    void updateBadge();

    std::shared_ptr<MenuItem> menuItem_;
    bool isEditing_ = false;
    bool isMineItem_ = false;
};
