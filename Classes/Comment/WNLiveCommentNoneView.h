#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The match comments pane's empty state: the sofa picture, "还没有评论" and
// "快来抢占沙发吧!" under each other, centred.
class WNLiveCommentNoneView : public ui::View {
public:
    WNLiveCommentNoneView();

    // The height the content needs.
    double height() const { return height_; }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> label1() const { return label1_.lock(); }
    std::shared_ptr<ui::Label> label2() const { return label2_.lock(); }
    void layoutSubviews() override;
    std::string className() const override { return "WNLiveCommentNoneView"; }

private:
    double height_ = 0;
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> label1_;
    std::weak_ptr<ui::Label> label2_;
};
