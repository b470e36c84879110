#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// What the video area of a finished match without video shows: the match's
// picture under a dark veil, and a line saying the video comes later.
class WNLivePlayerNullView : public ui::View {
public:
    static constexpr const char* kEndedText = "比赛已结束，精彩视频稍后呈现";

    WNLivePlayerNullView();

    // Loads the picture at the address; an empty address shows the placeholder.
    void setImageWithString(const std::string& url);

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }

    void layoutSubviews() override;
    std::string className() const override { return "WNLivePlayerNullView"; }

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> frontView_;
    std::shared_ptr<ui::Label> tipLabel_;
};
