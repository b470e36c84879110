#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Helpers/PXMagicView/PXMagicTypes.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"

namespace ui {
class Button;
class Control;
}  // namespace ui
class PXCagetoryBarDelegate;
class PXCategoryBarDatasource;

// The strip of category titles above the pages: one button per title, only
// those on screen kept, the rest in an idle pool for reuse. Items carry
// their index in the tag as index + 1000.
class PXCategoryBar : public ui::ScrollView {
public:
    static constexpr int kItemTagBase = 1000;
    static constexpr double kDefaultItemBorder = 25;

    explicit PXCategoryBar(const ui::Rect& frame = {});

    // Not owned: both outlive the bar or clear themselves first.
    PXCategoryBarDatasource* datasource() const { return datasource_; }
    void setDatasource(PXCategoryBarDatasource* datasource) { datasource_ = datasource; }
    PXCagetoryBarDelegate* catDelegate() const { return catDelegate_; }
    void setCatDelegate(PXCagetoryBarDelegate* delegate) { catDelegate_ = delegate; }

    // The setters below only store; frames change at the next resetFrames.
    const std::vector<std::string>& catNames() const { return catNames_; }
    void setCatNames(std::vector<std::string> names) { catNames_ = std::move(names); }
    PXLayoutStyle layoutStyle() const { return layoutStyle_; }
    void setLayoutStyle(PXLayoutStyle style) { layoutStyle_ = style; }
    // When true the items divide the bar equally whatever the layout style.
    bool autoResizing() const { return autoResizing_; }
    void setAutoResizing(bool on) { autoResizing_ = on; }
    size_t currentIndex() const { return currentIndex_; }
    void setCurrentIndex(size_t index) { currentIndex_ = index; }
    // Item width of the custom layout style, points.
    double itemWidth() const { return itemWidth_; }
    void setItemWidth(double width) { itemWidth_ = width; }
    // Margins of the item row inside the bar.
    const ui::EdgeInsets& navigationInset() const { return navigationInset_; }
    void setNavigationInset(const ui::EdgeInsets& inset) { navigationInset_ = inset; }
    // Font the titles are measured in; taken from the first item made when unset.
    const std::optional<ui::Font>& itemFont() const { return itemFont_; }
    void setItemFont(std::optional<ui::Font> font) { itemFont_ = std::move(font); }
    // Points added to a title's width in the default layout style; setting it
    // recomputes the frames when there are titles.
    double itemBorder() const { return itemBorder_; }
    void setItemBorder(double border);
    const std::shared_ptr<ui::Button>& selectedItem() const { return selectedItem_; }

    // Puts every item into the idle pool, recomputes the frames, lays out at once.
    void reloadData();
    void resetFrames();
    // Any idle item (the identifier is only recorded), or null.
    std::shared_ptr<ui::Button> dequeueReusableCatItemWithIdentifier(const std::string& identifier);
    std::shared_ptr<ui::Button> itemWithIndex(size_t index) const;
    std::shared_ptr<ui::Button> createItemWithIndex(size_t index);
    std::shared_ptr<ui::Button> itemWithIndex(size_t index, bool autoCreateForNil);
    // The item's frame, or the zero rectangle.
    ui::Rect itemFrameWithIndex(size_t index) const;
    size_t frameCount() const { return frameList_.size(); }
    // The item on screen for currentIndex becomes the selected one.
    void updateSelectedItem();

    void layoutSubviews() override;
    std::string className() const override { return "PXCategoryBar"; }

private:
    void resetCacheData();
    void computeFrames();
    std::vector<double> itemWidths() const;
    void moveItemToPool(size_t index);
    static void setItemSelected(ui::Button& item, bool selected);
    std::shared_ptr<ui::Button> loadItemAtIndex(size_t index);
    void catItemClick(ui::Control& item);

    PXCategoryBarDatasource* datasource_ = nullptr;
    PXCagetoryBarDelegate* catDelegate_ = nullptr;
    std::vector<std::string> catNames_;
    PXLayoutStyle layoutStyle_ = PXLayoutStyleDefault;
    bool autoResizing_ = false;
    size_t currentIndex_ = 0;
    std::shared_ptr<ui::Button> selectedItem_;
    double itemWidth_ = 0;
    double itemBorder_ = kDefaultItemBorder;
    ui::EdgeInsets navigationInset_;
    std::optional<ui::Font> itemFont_;
    std::vector<ui::Rect> frameList_;
    std::map<size_t, std::shared_ptr<ui::Button>> visibleDict_;
    std::vector<std::shared_ptr<ui::Button>> cacheSet_;
    // The identifier of the last dequeue request; idle items are shared by all.
    std::string identifier_;
};
