#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

class WNOrderButton;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class WNMineOrderButtonViewDelegate {
public:
    virtual ~WNMineOrderButtonViewDelegate() = default;
    // A row was tapped: 0 reservations, 1 favourites, 2 settings.
    virtual void orderButtonInfoViewClickWithType(int type) = 0;
};

// The Mine menu under the user header: "我的预约" and "我的收藏" with their
// counts, and "系统设置". The chosen row is shaded, bordered by brighter
// lines and marked by a triangle at its right end.
class WNMineOrderButtonView : public ui::View {
public:
    static constexpr int kOrderType = 0;
    static constexpr int kCollectType = 1;
    static constexpr int kSettingType = 2;

    explicit WNMineOrderButtonView(const ui::Rect& frame);

    std::weak_ptr<WNMineOrderButtonViewDelegate> delegate;
    std::shared_ptr<WNOrderButton> orderButton;
    std::shared_ptr<WNOrderButton> collectButton;
    std::shared_ptr<WNOrderButton> settingButton;
    std::vector<std::shared_ptr<ui::Label>> lines;
    std::shared_ptr<ui::ImageView> arrowImage;

    // Shows the row as chosen without telling the delegate; any other
    // value than 0 or 1 means settings.
    void buttonClickWithType(int type);
    // Writes "( n )" beside the first two rows; a negative count is left out.
    void buttonTittleChangeWithOrder(int64_t order, int64_t gather);

private:
    void loadButton();
    void rowTapped(int type);
    std::shared_ptr<ui::Label> addLine(double y, bool selected);

    double arrowUp_ = 0;
};
