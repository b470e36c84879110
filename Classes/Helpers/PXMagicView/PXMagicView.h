#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Helpers/PXMagicView/PXCagetoryBarDelegate.h"
#include "Classes/Helpers/PXMagicView/PXCategoryBarDatasource.h"
#include "Classes/Helpers/PXMagicView/PXColor.h"
#include "Classes/Helpers/PXMagicView/PXContentViewDataSource.h"
#include "Classes/Helpers/PXMagicView/PXMagicTypes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class PanGestureRecognizer;
class ViewController;
}  // namespace ui
class PXCategoryBar;
class PXContentView;
class PXExtensionProtocal;
class PXMagicViewDataSource;
class PXMagicViewDelegate;

// The paging container: a strip of category titles (with a slider under the
// selected one) above a horizontally paged area with one child page per
// title. Taps on titles, swipes and programmatic switches change the page;
// pages get their appearance calls as if each were the only page on screen,
// through the host controller (a PXExtensionProtocal) that owns them as
// children.
class PXMagicView : public ui::View,
                    public ui::ScrollViewDelegate,
                    public PXContentViewDataSource,
                    public PXCategoryBarDatasource,
                    public PXCagetoryBarDelegate {
public:
    // Points the page area grows below the screen with needExtendedBottom.
    static constexpr double kExtendedBottom = 49;
    // Height the status bar takes when the view depends on it.
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kSwitchDuration = 0.25;
    static constexpr double kHeaderDuration = 0.3;
    static constexpr double kPanSwitchDuration = 0.35;

    explicit PXMagicView(const ui::Rect& frame = {});
    ~PXMagicView() override;

    // ---- links; none is owned (each outlives the view or clears itself first)
    PXMagicViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(PXMagicViewDataSource* dataSource) { dataSource_ = dataSource; }
    PXMagicViewDelegate* delegate() const { return delegate_; }
    // A delegate that is a host controller becomes the host when none is set.
    void setDelegate(PXMagicViewDelegate* delegate);
    ui::ViewController* magicViewController() const { return magicViewController_; }
    // The controller must adopt PXExtensionProtocal; it gets this view as its
    // magicView when it has none.
    void setMagicViewController(ui::ViewController* controller);

    // ---- behaviour
    PXSwitchStyle switchStyle() const { return switchStyle_; }
    void setSwitchStyle(PXSwitchStyle style) { switchStyle_ = style; }
    PXLayoutStyle layoutStyle() const { return layoutStyle_; }
    void setLayoutStyle(PXLayoutStyle style);
    bool autoResizing() const { return autoResizing_; }
    void setAutoResizing(bool on);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isNaviScrollEnabled() const { return naviScrollEnabled_; }
    void setNaviScrollEnabled(bool enabled);
    // Off: taps on titles do nothing and neither bar nor pages scroll.
    bool isSwitchEnabled() const { return switchEnabled_; }
    void setSwitchEnabled(bool enabled);
    bool isSwitchAnimated() const { return switchAnimated_; }
    void setSwitchAnimated(bool animated) { switchAnimated_ = animated; }
    bool needBounces() const { return needBounces_; }
    void setNeedBounces(bool bounces);
    // The page area reaches kExtendedBottom points further down.
    bool needExtendedBottom() const { return needExtendedBottom_; }
    void setNeedExtendedBottom(bool extended);
    bool isDependStatusBar() const { return dependStatusBar_; }
    void setDependStatusBar(bool depend) { dependStatusBar_ = depend; }
    void setDependStatusBar(bool depend, bool animated);

    // ---- appearance
    bool hideSlider() const { return hideSlider_; }
    void setHideSlider(bool hide);
    bool hideSeparator() const { return hideSeparator_; }
    void setHideSeparator(bool hide);
    bool isHeaderHidden() const { return headerHidden_; }
    void setHeaderHidden(bool hidden);
    // Shows the header first, so a header being hidden slides away before it goes.
    void setHeaderHidden(bool hidden, bool animated);
    const std::optional<ui::Color>& navigationColor() const { return navigationColor_; }
    void setNavigationColor(const ui::Color& color);
    const std::optional<ui::Color>& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const ui::Color& color);
    double separatorHeight() const { return separatorHeight_; }
    void setSeparatorHeight(double height) { separatorHeight_ = height; }
    const std::optional<ui::Color>& sliderColor() const { return sliderColor_; }
    void setSliderColor(const ui::Color& color);
    double sliderHeight() const { return sliderHeight_; }
    void setSliderHeight(double height) { sliderHeight_ = height; }
    // 0: the slider takes the selected item's width.
    double sliderWidth() const { return sliderWidth_; }
    void setSliderWidth(double width) { sliderWidth_ = width; }
    // Vertical offset of the slider, points.
    double sliderOffset() const { return sliderOffset_; }
    void setSliderOffset(double offset) { sliderOffset_ = offset; }
    double headerHeight() const { return headerHeight_; }
    void setHeaderHeight(double height) { headerHeight_ = height; }
    double naviHeight() const { return naviHeight_; }
    void setNaviHeight(double height);
    double itemWidth() const { return itemWidth_; }
    void setItemWidth(double width);
    double itemBorder() const { return itemBorder_; }
    void setItemBorder(double border);
    const ui::EdgeInsets& navigationInset() const { return navigationInset_; }
    void setNavigationInset(const ui::EdgeInsets& inset);
    // How many titles beyond the selected one the bar keeps in view.
    size_t previewItems() const { return previewItems_; }
    void setPreviewItems(size_t count) { previewItems_ = count; }
    const std::shared_ptr<ui::View>& leftHeaderView() const { return leftHeaderView_; }
    void setLeftHeaderView(std::shared_ptr<ui::View> view);
    const std::shared_ptr<ui::View>& rightHeaderView() const { return rightHeaderView_; }
    void setRightHeaderView(std::shared_ptr<ui::View> view);

    // ---- parts and state
    const std::shared_ptr<ui::View>& headerView() const { return headerView_; }
    const std::shared_ptr<ui::View>& navigationView() const { return navigationView_; }
    const std::shared_ptr<PXCategoryBar>& categoryBar() const { return categoryBar_; }
    const std::shared_ptr<PXContentView>& contentView() const { return contentView_; }
    const std::shared_ptr<ui::View>& sliderView() const { return sliderView_; }
    const std::shared_ptr<ui::View>& separatorLine() const { return separatorLine_; }
    // The pages placed in the page area now.
    std::vector<std::shared_ptr<ui::ViewController>> viewControllers() const;
    PXSwitchEvent switchEvent() const { return switchEvent_; }
    long currentIndex() const { return currentIndex_; }
    long previousIndex() const { return previousIndex_; }
    // The page last announced as appearing.
    long nextIndex() const { return nextIndex_; }
    const std::vector<std::string>& catNames() const { return catNames_; }

    // ---- operations
    void reloadData();
    // Titles again from the data source; the pages stay.
    void updateCategoryNames();
    void switchToPage(size_t page, bool animated);
    std::shared_ptr<ui::Button> dequeueReusableCatItemWithIdentifier(const std::string& identifier);
    std::shared_ptr<ui::ViewController> dequeueReusableViewControllerWithIdentifier(const std::string& identifier);
    std::shared_ptr<ui::Button> categoryItemWithIndex(size_t index) const;
    std::shared_ptr<ui::ViewController> viewControllerWithIndex(size_t index) const;
    // Lets a page's own pan gesture move and switch the pages.
    void handlePanGesture(ui::PanGestureRecognizer& recognizer);

    // ---- as delegate and data source of its parts
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    std::shared_ptr<ui::ViewController> contentViewViewControllerForIndex(PXContentView& contentView,
                                                                          size_t index) override;
    std::shared_ptr<ui::Button> categoryBarCategoryItemForIndex(PXCategoryBar& bar, size_t index) override;
    void categoryBarDidSelectedItemAtIndex(PXCategoryBar& bar, size_t index) override;

    void layoutSubviews() override;
    std::string className() const override { return "PXMagicView"; }

private:
    // ---- building and layout (PXMagicView.cpp)
    void buildViewTree();
    void updateFrameForSubviews();
    void placeCategoryBar(double statusBar);
    void placeSlider();
    void placeContentView();
    void placeHeaderViews(double statusBar);
    void updateFramesWithAnimated(bool animated);
    void statusBarOrientationChanged();
    PXExtensionProtocal* host() const { return host_; }
    bool forwardsAppearanceToPages() const;
    void resetIndexesForReload();

    // ---- switching and tracking (PXMagicViewSwitch.cpp)
    void switchAnimated(long index);
    void jumpNextTo(long index, long from);
    void finishAnimatedSwitch(long index, long from);
    void switchWithoutAnimation(long index);
    void setCurrentIndex(long index);
    void displayPageHasChanged(long index, long disIndex);
    void subviewWillAppeareWithIndex(long index);
    void correctTurnedBackDrag(long incoming);
    void subviewWillAppeare(long index);
    void subviewDidAppeare(long index);
    void subviewWillDisappeare(long index);
    void subviewDidDisappeare(long index);
    std::shared_ptr<ui::ViewController> pageForLookup(long index);
    double pageWidth() const;

    // ---- forwarded pans (PXMagicViewPan.cpp)
    void panMove(ui::PanGestureRecognizer& recognizer);
    void panEnd(ui::PanGestureRecognizer& recognizer);
    void autoSwitchToNext(bool next);

    // ---- driving the category bar (PXMagicViewCategory.cpp)
    void updateCategoryBar();
    double categoryBarOffsetFor(long index) const;
    void updateCategoryBarWhenUserScrolled();
    void updateItemStateForDefaultStyle();
    void graduallyChangeColor();
    void moveSliderWhileScrolling(double progress, const ui::Rect& current, const ui::Rect& incoming);
    void resetCategoryItemColor();
    void captureItemColors(ui::Button& item);
    ui::Rect itemFrame(long index) const;

    PXMagicViewDataSource* dataSource_ = nullptr;
    PXMagicViewDelegate* delegate_ = nullptr;
    ui::ViewController* magicViewController_ = nullptr;
    PXExtensionProtocal* host_ = nullptr;
    // The host does not forward appearance calls automatically: this view
    // sends the pages theirs.
    bool shouldManualForwardAppearanceMethods_ = false;

    PXSwitchStyle switchStyle_ = PXSwitchStyleDefault;
    PXLayoutStyle layoutStyle_ = PXLayoutStyleDefault;
    bool autoResizing_ = false;
    bool scrollEnabled_ = true;
    bool naviScrollEnabled_ = false;
    bool switchEnabled_ = true;
    bool switchAnimated_ = true;
    bool hideSlider_ = false;
    bool hideSeparator_ = false;
    bool needBounces_ = false;
    bool needExtendedBottom_ = false;
    bool dependStatusBar_ = false;
    bool headerHidden_ = true;
    std::optional<ui::Color> navigationColor_;
    std::optional<ui::Color> separatorColor_;
    std::optional<ui::Color> sliderColor_;
    double separatorHeight_ = 0.5;
    double sliderHeight_ = 2;
    double sliderWidth_ = 0;
    double sliderOffset_ = 0;
    double headerHeight_ = 64;
    double naviHeight_ = 44;
    double itemWidth_ = 0;
    double itemBorder_ = 0;
    ui::EdgeInsets navigationInset_;
    size_t previewItems_ = 1;
    std::shared_ptr<ui::View> leftHeaderView_;
    std::shared_ptr<ui::View> rightHeaderView_;

    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<ui::View> navigationView_;
    std::shared_ptr<ui::View> separatorLine_;
    std::shared_ptr<PXCategoryBar> categoryBar_;
    std::shared_ptr<ui::View> sliderView_;
    std::shared_ptr<PXContentView> contentView_;

    std::vector<std::string> catNames_;
    long currentIndex_ = 0;
    long previousIndex_ = 0;
    long nextIndex_ = 0;
    PXSwitchEvent switchEvent_ = PXSwitchEventLoad;
    // An incoming page has been announced during the present drag.
    bool isViewWillAppeare_ = false;
    // Frames or offsets are being changed by code: scroll callbacks ignore them.
    bool needSkipUpdate_ = false;
    // A forwarded pan gesture is moving the pages.
    bool isPanValid_ = false;
    // Title colours captured from the first item supplied.
    ui::Color normalColor_;
    ui::Color selectedColor_;
    PXColor normalPXColor_;
    PXColor selectedPXColor_;
    foundation::NotificationCenter::Token orientationToken_ = 0;
};
