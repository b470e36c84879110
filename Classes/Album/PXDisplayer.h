#pragma once
#include <memory>

#include "Classes/Album/PXDContentView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

namespace ui {
class ImageView;
class PageControl;
}  // namespace ui
class PXDisplayer;

class PXDisplayerDataSource {
public:
    virtual ~PXDisplayerDataSource() = default;
    virtual int numberOfImagesInDisplayer(PXDisplayer& displayer) = 0;
    virtual void displayerLoadImage(PXDisplayer& displayer, ui::ImageView& imageView, int index) = 0;
};

class PXDisplayerDelegate {
public:
    virtual ~PXDisplayerDelegate() = default;
    virtual void displayerDidDisplayImageAtIndex(PXDisplayer& displayer, int index) {}
    virtual void displayerDidSelectedImageAtIndex(PXDisplayer& displayer, int index) {}
};

// A paged image carousel with page dots and an optional automatic switch to
// the next page. Pages come from the data source on demand; only three image
// views exist whatever the page count. The switch needs two pages or more,
// pauses while the user drags, and stops when the carousel leaves its window.
class PXDisplayer : public ui::View,
                    public ui::ScrollViewDelegate,
                    public PXDContentViewDataSource,
                    public PXDContentViewDelegate {
public:
    enum State { kMade = 0, kScheduled = 1, kStopped = 2 };

    static std::shared_ptr<PXDisplayer> create(const ui::Rect& frame = {});
    explicit PXDisplayer(const ui::Rect& frame);
    ~PXDisplayer() override;

    void reloadImages();
    std::shared_ptr<ui::ImageView> currentImage() const;

    std::weak_ptr<PXDisplayerDataSource> dataSource;
    std::weak_ptr<PXDisplayerDelegate> delegate;
    bool shouldAutoSwitch = true;
    bool shouldResetPage = true;
    double timeInterval = 5;

    void setScrollEnable(bool enabled);
    void setNeedBounces(bool bounces);
    void setPageControlHidden(bool hidden);
    int currentPage() const { return currentPage_; }
    int pageCount() const { return pageCount_; }
    int state() const { return state_; }
    const std::shared_ptr<PXDContentView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }

    void startAutoMode();
    void stopAutoMode();
    void switchImageView();

    void layoutSubviews() override;
    void didMoveToWindow() override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override { stopAutoMode(); }
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override { startAutoMode(); }
    void contentViewLoadImage(PXDContentView& contentView, ui::ImageView& imageView, int page) override;
    void contentViewDidSelectedImageAtPage(PXDContentView& contentView, int page) override;

private:
    std::shared_ptr<PXDContentView> scrollView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    bool pageControlHidden_ = false;
    bool needSkipUpdate_ = false;
    int state_ = kMade;
    int currentPage_ = 0;
    int pageCount_ = 0;
    foundation::RunLoop::TimerId autoTimer_ = 0;
};
