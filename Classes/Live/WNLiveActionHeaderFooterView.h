#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// A marker of the details tab's event time line. The start marker
// ("上半场") opens it: the title, the play mark under it, and the line
// running down to the events. The end marker ("结束") closes it: the line
// comes down onto the mark and the title sits under it.
class WNLiveActionHeaderFooterView : public ui::View {
public:
    static constexpr unsigned kStartMarker = 0;
    static constexpr unsigned kEndMarker = 1;
    static constexpr const char* kStartTitle = "上半场";
    static constexpr const char* kEndTitle = "结束";
    static constexpr const char* kPlayImage = "image_play";

    explicit WNLiveActionHeaderFooterView(unsigned viewType);
    ~WNLiveActionHeaderFooterView() override;

    // The height a marker needs: title, mark, line and the gap between
    // title and mark, measured afresh.
    static double heightForHeaderFooter();

    unsigned viewType() const { return viewType_; }
    void updateConstraints() override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }

private:
    unsigned viewType_;
    // Measures taken from the screen when the marker is made.
    double imageTopMargin_, lineHeight_, lineWidth_, imageHeight_, titleHeight_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> lineView_;
};
