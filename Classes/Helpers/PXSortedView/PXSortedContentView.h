#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ScrollView.h"

namespace ui {
class GestureRecognizer;
}
class PXSortedContentView;

class PXSortedContentViewDataSource {
public:
    virtual ~PXSortedContentViewDataSource() = default;
    virtual long numberOfCellsContentView(PXSortedContentView& contentView) = 0;
    virtual std::shared_ptr<ui::View> contentViewCellAtIndex(PXSortedContentView& contentView, size_t index) = 0;
};

class PXSortedContentViewDelegate {
public:
    virtual ~PXSortedContentViewDelegate() = default;
    virtual void contentViewMoveItemAtIndex(PXSortedContentView& contentView, long from, long to) {}
    virtual void contentViewDidSelectedCellAtIndex(PXSortedContentView& contentView, long index) {}
    virtual void contentViewContentHeightDidChange(PXSortedContentView& contentView, double height) {}
    virtual void contentViewWillBeginSorting(PXSortedContentView& contentView) {}
};

// The scrolling grid behind PXSortedView: equal slots in rows, cells bound
// to the visible slots, and the long-press drag that reorders them. A cell's
// tag is its position + 1000.
class PXSortedContentView : public ui::ScrollView {
public:
    static constexpr int kTagBase = 1000;
    static constexpr double kScaleDuration = 0.5;
    static constexpr double kSlideDuration = 0.2;

    PXSortedContentView();

    // Non-owning: the outer grid owns this view.
    void setDataSource(PXSortedContentViewDataSource* source) { dataSource_ = source; }
    void setSortedDelegate(PXSortedContentViewDelegate* delegate) { sortedDelegate_ = delegate; }

    // Positions no cell may be dragged onto or away from.
    void setStationItems(std::vector<long> positions) { stationItems_ = std::move(positions); }
    // Whether reloads and layouts go on while a cell is dragged, keeping that
    // cell under the finger.
    void setKeepGesture(bool keep) { keepGesture_ = keep; }
    void setLongPressEnable(bool enable) { longPressEnable_ = enable; }
    // How much a picked-up cell grows.
    void setItemScale(double scale) { itemScale_ = scale; }
    void setItemSize(ui::Size size) { itemSize_ = size; }
    // Horizontal space between cells: the spacing asked for, widened when
    // the columns do not fill the width.
    double itemSpace() const { return itemSpace_; }
    void setItemSpace(double space) {
        itemSpace_ = space;
        requestedItemSpace_ = space;
    }
    void setLineSpace(double space) { lineSpace_ = space; }
    void setEdgeInsets(ui::EdgeInsets insets) { edgeInsets_ = insets; }
    // How far inside the bounds a dragged cell stays.
    void setMoveInsets(ui::EdgeInsets insets) { moveInsets_ = insets; }
    // Told the content height after each layout.
    void setHeightBlock(std::function<void(double)> block) { heightBlock_ = std::move(block); }

    void reloadData();
    std::shared_ptr<ui::View> dequeueReusableCellWithIdentifier(const std::string& identifier);
    std::shared_ptr<ui::View> sortedCellAtIndex(long position) const;
    std::vector<std::shared_ptr<ui::View>> visibleCells() const;
    void resetFrames();
    void layoutSubviews() override;
    bool isInteractive() const { return isInteractive_; }
    const std::vector<ui::Rect>& frameList() const { return frameList_; }
    // The data index shown at a position while a cell is dragged.
    long reviseCellIndex(long position) const;
    ui::Point revisePoint(ui::Point point) const;

    void handleLongGesture(ui::GestureRecognizer& recognizer);
    void handleTapGesture(ui::GestureRecognizer& recognizer);

private:
    bool isStation(long position) const;
    void bindGestures(const std::shared_ptr<ui::View>& cell);
    std::shared_ptr<ui::View> cellForIndex(size_t index);
    void setOthersTakeTouches(bool take);
    void beginMove(const std::shared_ptr<ui::View>& cell);
    void followFinger(ui::Point point);
    void slideCellsTowards(long destination);
    void endMove();
    void cancelMove();

    PXSortedContentViewDataSource* dataSource_ = nullptr;
    PXSortedContentViewDelegate* sortedDelegate_ = nullptr;
    std::vector<long> stationItems_;
    bool keepGesture_ = false;
    bool longPressEnable_ = true;
    double itemScale_ = 0;
    ui::Size itemSize_;
    double itemSpace_ = 0;
    double lineSpace_ = 0;
    ui::EdgeInsets edgeInsets_;
    ui::EdgeInsets moveInsets_;
    std::function<void(double)> heightBlock_;
    size_t cellCount_ = 0;
    std::vector<long> indexList_;
    std::vector<ui::Rect> frameList_;
    std::map<long, std::shared_ptr<ui::View>> visibleDict_;
    std::vector<std::shared_ptr<ui::View>> cacheSet_;
    std::string identifier_;
    std::shared_ptr<ui::View> interactiveCell_;
    long sourceIndex_ = 0;
    long currentIndex_ = 0;
    long destinationIndex_ = 0;
    bool isInteractive_ = false;
    double requestedItemSpace_ = -1;  // none yet: itemSpace_ as first set
    std::set<const ui::View*> boundCells_;
};
