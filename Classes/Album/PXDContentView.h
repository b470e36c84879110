#pragma once
#include <memory>
#include <set>
#include <vector>

#include "platform/ui/ScrollView.h"

namespace ui {
class ImageView;
}
class PXDContentView;

class PXDContentViewDataSource {
public:
    virtual ~PXDContentViewDataSource() = default;
    virtual void contentViewLoadImage(PXDContentView& contentView, ui::ImageView& imageView, int page) = 0;
};

class PXDContentViewDelegate {
public:
    virtual ~PXDContentViewDelegate() = default;
    virtual void contentViewDidSelectedImageAtPage(PXDContentView& contentView, int page) {}
};

// The paging scroll view of the carousel: however many pages there are,
// three image views take turns showing the pages on screen. A view showing
// page p carries the tag p + 1024, a free one -1024.
class PXDContentView : public ui::ScrollView {
public:
    static constexpr int kPageTag = 1024;
    static constexpr size_t kImageViews = 3;

    explicit PXDContentView(const ui::Rect& frame);

    void reloadImages();
    void resetConfigures();
    void resetImageFrames();
    std::shared_ptr<ui::ImageView> imageAtPage(int page) const;

    int pageCount() const { return pageCount_; }
    // Scrolling is on for any count but exactly one page.
    void setPageCount(int count);
    int currentPage() const { return currentPage_; }
    void setCurrentPage(int page) { currentPage_ = page; }
    const std::vector<std::shared_ptr<ui::ImageView>>& imageList() const { return imageList_; }

    std::weak_ptr<PXDContentViewDataSource> dataSource;
    std::weak_ptr<PXDContentViewDelegate> contentDelegate;

    void layoutSubviews() override;

private:
    void loadAllImageViews();
    void release(ui::ImageView& view);
    bool isVisible(const ui::Rect& frame) const;

    int pageCount_ = 0;
    int currentPage_ = 0;
    std::vector<std::shared_ptr<ui::ImageView>> imageList_;
    std::vector<ui::Rect> frameList_;
    std::set<ui::ImageView*> cacheList_;
};
