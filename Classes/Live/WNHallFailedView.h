#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The placeholder of a day without episodes.
class WNHallFailedView : public ui::View {
public:
    static constexpr const char* kText = "今日没有相关比赛看看其他日期吧~";

    WNHallFailedView();
    void layoutSubviews() override;

    const std::shared_ptr<ui::ImageView>& failedImage() const { return failedImage_; }
    const std::shared_ptr<ui::Label>& failedLabel() const { return failedLabel_; }

private:
    std::shared_ptr<ui::ImageView> failedImage_;
    std::shared_ptr<ui::Label> failedLabel_;
};
