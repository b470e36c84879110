#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

// One share target of the panel: its icon button with the title below.
class WNShareItem : public ui::View {
public:
    explicit WNShareItem(const ui::Rect& frame);
    void updateImage(const std::string& imageName, const std::string& title);
    void layoutSubviews() override;

    std::shared_ptr<ui::Button> shareItem;
    std::shared_ptr<ui::Label> titleLabel;
};
