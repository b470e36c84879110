#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// What the match's news tab shows when the match has no news: a picture
// and "暂无相关新闻" in the vertical middle.
class WNRelatedNewsNoneView : public ui::View {
public:
    WNRelatedNewsNoneView();
    void layoutSubviews() override;

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }

private:
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> titleLabel_;
};
