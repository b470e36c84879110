#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// Laid over the match page while it has no match: the logo with "没有比赛直播"
// under it, or a plain white board while a stand-alone page loads its match.
class WNLiveDetailNullView : public ui::View {
public:
    static constexpr const char* kTipText = "没有比赛直播";

    WNLiveDetailNullView();
    ~WNLiveDetailNullView() override;

    // Once set, the logo and the line stay hidden for good.
    bool isWhiteboard() const { return isWhiteboard_; }
    void setIsWhiteboard(bool whiteboard);

    void updateConstraints() override;

    const std::shared_ptr<ui::ImageView>& logo() const { return logo_; }
    const std::shared_ptr<ui::Label>& tip() const { return tip_; }

private:
    bool isWhiteboard_ = false;
    std::shared_ptr<ui::ImageView> logo_;
    std::shared_ptr<ui::Label> tip_;
};
