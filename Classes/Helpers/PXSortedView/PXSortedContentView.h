#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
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
    PXSortedContentViewDataSource* dataSource = nullptr;
    PXSortedContentViewDelegate* sortedDelegate = nullptr;

    std::vector<long> stationItems;  // fixed positions
    bool keepGesture = false;
    bool longPressEnable = true;
    double itemScale = 0;
    ui::Size itemSize;
    // Horizontal space between cells: widened when the columns do not fill
    // the width. setItemSpace sets the spacing asked for.
    double itemSpace = 0;
    void setItemSpace(double space) {
        itemSpace = space;
        requestedItemSpace_ = space;
    }
    double lineSpace = 0;
    ui::EdgeInsets edgeInsets;
    ui::EdgeInsets moveInsets;
    std::function<void(double)> heightBlock;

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
    double requestedItemSpace_ = -1;  // none yet: itemSpace as first set
    std::set<const ui::View*> boundCells_;
};
