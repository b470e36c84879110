#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// What the "我关注的" grid shows while nothing is followed.
class WNSubscribeFailedView : public ui::View {
public:
    static constexpr const char* kText = "您还没有关注的赛事呢，\n快去关注你感兴趣的赛事吧！";

    explicit WNSubscribeFailedView(const ui::Rect& frame);

    std::shared_ptr<ui::ImageView> imageView;
    std::shared_ptr<ui::Label> titleLabel;
};
