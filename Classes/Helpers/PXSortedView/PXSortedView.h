#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Helpers/PXSortedView/PXSortedContentView.h"
#include "platform/ui/View.h"

class PXSortedView;

class PXSortedViewDataSource {
public:
    virtual ~PXSortedViewDataSource() = default;
    virtual long numberOfCellsInsortedView(PXSortedView& sortedView) = 0;
    virtual std::shared_ptr<ui::View> sortedViewCellAtIndex(PXSortedView& sortedView, size_t index) = 0;
};

class PXSortedViewDelegate {
public:
    virtual ~PXSortedViewDelegate() = default;
    // The cells already stand in the new order; the data source applies the move.
    virtual void sortedViewMoveItemAtIndex(PXSortedView& sortedView, long from, long to) {}
    virtual void sortedViewDidSelectedCellAtIndex(PXSortedView& sortedView, long index) {}
    virtual void sortedViewContentHeightDidChange(PXSortedView& sortedView, double height) {}
    virtual void sortedViewWillBeginSorting(PXSortedView& sortedView) {}
};

// A vertically scrolling grid of equal cells that the user reorders by
// long-pressing a cell and dragging it; fixed positions (stations) cannot be
// moved onto. A tap selects a cell.
class PXSortedView : public ui::View, private PXSortedContentViewDataSource, private PXSortedContentViewDelegate {
public:
    explicit PXSortedView(const ui::Rect& frame = {});
    ~PXSortedView() override;

    std::weak_ptr<PXSortedViewDataSource> dataSource;
    std::weak_ptr<PXSortedViewDelegate> delegate;

    void setStationItems(std::vector<long> positions) { contentView_->setStationItems(std::move(positions)); }
    void setKeepGesture(bool keep) { contentView_->setKeepGesture(keep); }
    void setLongPressEnable(bool enable) { contentView_->setLongPressEnable(enable); }
    void setItemScale(double scale) { contentView_->setItemScale(scale); }
    void setItemSize(ui::Size size) { contentView_->setItemSize(size); }
    void setItemSpace(double space) { contentView_->setItemSpace(space); }
    double itemSpace() const { return contentView_->itemSpace(); }
    void setLineSpace(double space) { contentView_->setLineSpace(space); }
    void setEdgeInsets(ui::EdgeInsets insets) { contentView_->setEdgeInsets(insets); }
    void setMoveInsets(ui::EdgeInsets insets) { contentView_->setMoveInsets(insets); }
    void setClipsToBounds(bool clips);

    void reloadData() { contentView_->reloadData(); }
    std::shared_ptr<ui::View> dequeueReusableCellWithIdentifier(const std::string& identifier) {
        return contentView_->dequeueReusableCellWithIdentifier(identifier);
    }
    std::shared_ptr<ui::View> sortedCellAtIndex(long position) const {
        return contentView_->sortedCellAtIndex(position);
    }
    std::vector<std::shared_ptr<ui::View>> visibleCells() const { return contentView_->visibleCells(); }
    void contentHeightDidChange(std::function<void(double)> block) { contentView_->setHeightBlock(std::move(block)); }
    const std::shared_ptr<PXSortedContentView>& contentView() const { return contentView_; }

    void layoutSubviews() override;

private:
    long numberOfCellsContentView(PXSortedContentView&) override;
    std::shared_ptr<ui::View> contentViewCellAtIndex(PXSortedContentView&, size_t index) override;
    void contentViewMoveItemAtIndex(PXSortedContentView&, long from, long to) override;
    void contentViewDidSelectedCellAtIndex(PXSortedContentView&, long index) override;
    void contentViewContentHeightDidChange(PXSortedContentView&, double height) override;
    void contentViewWillBeginSorting(PXSortedContentView&) override;

    std::shared_ptr<PXSortedContentView> contentView_;
};
