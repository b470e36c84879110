#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The picture and "还没有评论，快来抢沙发吧!" that a comment list shows while
// its subject has no comments; both stand as one block around the centre.
class WNCommentBackgroundView : public ui::View {
public:
    static constexpr const char* kText = "还没有评论，快来抢沙发吧!";

    WNCommentBackgroundView();

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void layoutSubviews() override;
    std::string className() const override { return "WNCommentBackgroundView"; }

private:
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> titleLabel_;
};
