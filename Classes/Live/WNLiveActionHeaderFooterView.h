#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// A row that opens ("上半场", type 0) or closes ("结束", any other type) the
// event time line of the match's details tab: the line comes down onto the
// play mark, and the title sits under it.
class WNLiveActionHeaderFooterView : public ui::View {
public:
    static constexpr const char* kStartTitle = "上半场";
    static constexpr const char* kEndTitle = "结束";

    explicit WNLiveActionHeaderFooterView(int viewType);
    ~WNLiveActionHeaderFooterView() override;

    // The row's height: the line above the mark, the mark, the title and a
    // margin under it.
    static double heightForHeaderFooter();

    void layoutSubviews() override;

    const std::shared_ptr<ui::View>& line() const { return line_; }
    const std::shared_ptr<ui::ImageView>& playImageView() const { return playImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<ui::View> line_;
    std::shared_ptr<ui::ImageView> playImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
};
