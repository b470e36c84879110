#pragma once
#include "platform/ui/Button.h"

// The count-and-arrow button at the right end of the chat user strip: the
// count text in the upper half, a small arrow just below the middle.
class WNChatExpandButton : public ui::Button {
public:
    static constexpr double kArrowWidth = 15.5;
    static constexpr double kArrowHeight = 8;

    explicit WNChatExpandButton(const ui::Rect& frame = {});

    // Where the title and the arrow go inside the content rectangle (the
    // bounds less the content insets).
    ui::Rect titleRectForContentRect(const ui::Rect& content) const;
    ui::Rect imageRectForContentRect(const ui::Rect& content) const;

    void layoutSubviews() override;
    std::string className() const override { return "WNChatExpandButton"; }
};
