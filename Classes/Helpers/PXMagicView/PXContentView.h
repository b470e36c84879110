#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Classes/Helpers/PXMagicView/PXPageCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"

namespace ui {
class ViewController;
}
class PXContentViewDataSource;

// The paged area of the paging container: one page-wide slot per page. Only
// the pages whose slots meet the visible area are placed; the others go to a
// page cache keyed by reuse identifier, from which the data source takes
// pages back through dequeueReusableViewControllerWithIdentifier. A memory
// warning empties the cache.
class PXContentView : public ui::ScrollView {
public:
    // Distinct identifiers the page cache keeps.
    static constexpr size_t kPageCacheCountLimit = 10;

    explicit PXContentView(const ui::Rect& frame = {});
    ~PXContentView() override;

    // Not owned: the data source outlives the view or clears itself first.
    PXContentViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(PXContentViewDataSource* dataSource) { dataSource_ = dataSource; }
    size_t pageCount() const { return pageCount_; }
    void setPageCount(size_t count) { pageCount_ = count; }
    // The page the layout last settled on; also the page shown after resetFrames.
    size_t currentIndex() const { return currentIndex_; }
    void setCurrentIndex(size_t index) { currentIndex_ = index; }
    // The pages placed now, by index.
    std::vector<std::shared_ptr<ui::ViewController>> visibleList() const;

    // Caches every placed page, recomputes the slots and places the visible pages.
    void reloadData();
    // Slots, content size and the offset of the current page.
    void resetFrames();
    std::shared_ptr<ui::ViewController> viewControllerWithIndex(long index) const;
    // Loads the page through the data source when it is not placed.
    std::shared_ptr<ui::ViewController> creatViewControllerWithIndex(long index);
    std::shared_ptr<ui::ViewController> viewControllerWithIndex(long index, bool autoCreateForNil);
    // An idle page of the identifier, or null; a page the data source makes
    // next carries the identifier either way.
    std::shared_ptr<ui::ViewController> dequeueReusableViewControllerWithIdentifier(const std::string& identifier);
    void clearMemoryCache() { pageCache_.removeAll(); }
    const PXPageCache& pageCache() const { return pageCache_; }
    // The slot of the index, or the zero rectangle.
    ui::Rect slotFrame(size_t index) const;

    void layoutSubviews() override;
    std::string className() const override { return "PXContentView"; }

private:
    bool isRestingMidTurn(long pageIndex) const;
    void recycleHiddenPages();
    void loadVisiblePages();
    std::shared_ptr<ui::ViewController> loadPage(size_t index);
    void moveViewControllerToCache(const std::shared_ptr<ui::ViewController>& page);

    PXContentViewDataSource* dataSource_ = nullptr;
    size_t pageCount_ = 0;
    size_t currentIndex_ = 0;
    std::map<size_t, std::shared_ptr<ui::ViewController>> visibleDict_;
    // Pages being asked for now: a page that lays out the tree while it
    // appears (a nested container reloading) must not be asked for again.
    std::set<size_t> loading_;
    std::vector<ui::Rect> frameList_;
    // The identifier of the last dequeue request, given to the next page loaded.
    std::string identifier_;
    PXPageCache pageCache_{kPageCacheCountLimit};
    foundation::NotificationCenter::Token memoryWarningToken_ = 0;
};
