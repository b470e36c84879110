#pragma once
#include <memory>

#include "platform/ui/ImageView.h"

namespace ui {
class Label;
}

// The photo count on an album row's last thumbnail: a small dark plate with
// a picture icon and the number, centred together.
class WNAlbumTagView : public ui::ImageView {
public:
    static constexpr double kWidth = 36;   // of 1024
    static constexpr double kHeight = 18;  // of 768

    WNAlbumTagView();

    void setCount(long count);
    long count() const { return count_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNAlbumTagView"; }

private:
    long count_ = 0;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> countLabel_;
};
