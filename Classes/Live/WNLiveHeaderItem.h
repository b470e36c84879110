#pragma once
#include <memory>

#include "platform/ui/Button.h"

namespace ui {
class ImageView;
}

// A tab of a paging menu's category bar. In the line style (the match
// page's tabs) the selected tab is white and open at the bottom between
// two side lines, the others grey with a bottom line; in the arrow style a
// small marker under the tab shows the selection. Touches never show a
// highlighted look.
class WNLiveHeaderItem : public ui::Button {
public:
    static constexpr const char* kArrowImage = "live_image_triangle";
    static constexpr double kLineWidth = 0.5;

    explicit WNLiveHeaderItem(ui::ButtonType type = ui::ButtonType::Custom) : ui::Button(type) {}

    // An item of the type in the arrow style (haveArrow) or the line style.
    static std::shared_ptr<WNLiveHeaderItem> buttonWithType(ui::ButtonType type, bool haveArrow);

    void addLine();
    void addArrow();

    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override {}
    void updateConstraints() override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::ImageView>& arrowImage() const { return arrowImage_; }
    const std::shared_ptr<ui::View>& leftLine() const { return leftLine_; }
    const std::shared_ptr<ui::View>& rightLine() const { return rightLine_; }
    const std::shared_ptr<ui::View>& bottomLine() const { return bottomLine_; }
    std::string className() const override { return "WNLiveHeaderItem"; }

private:
    void placeDecorations();

    std::shared_ptr<ui::ImageView> arrowImage_;
    std::shared_ptr<ui::View> leftLine_, rightLine_, bottomLine_;
};
