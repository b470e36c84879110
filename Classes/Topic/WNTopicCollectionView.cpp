#include "Classes/Topic/WNTopicCollectionView.h"

#include "Classes/News/WNNewsMeasures.h"
#include "Classes/Topic/WNTopicCollectionCell.h"
#include "NetworkService/Model/Video.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Screen.h"

namespace {

// How far past its right end (of 1024) the strip is pulled to ask for more.
constexpr double kTopicPullDistance = 40;

}  // namespace

std::shared_ptr<WNTopicCollectionView> WNTopicCollectionView::create(bool fullScreen) {
    auto strip = std::make_shared<WNTopicCollectionView>(fullScreen);
    strip->collectionView_->setDelegate(strip.get());
    strip->collectionView_->setDataSource(strip.get());
    return strip;
}

WNTopicCollectionView::WNTopicCollectionView(bool fullScreen) : fullScreen_(fullScreen) {
    collectionLeftMargin_ = ui::wScale(fullScreen ? 155 : 20);
    double base = fullScreen ? WNNewsMeasures::screenWidth() : WNNewsMeasures::paneWidth();
    contentViewWidth_ = base - 2 * collectionLeftMargin_;
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->itemSize = {WNTopicCollectionCell::cellWidth(), cellHeight()};
    layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
    layout->sectionInset = {0, 0, 0, 0};
    layout->minimumLineSpacing = ui::wScale(13);
    collectionView_ = std::make_shared<ui::CollectionView>(
        ui::Rect{collectionLeftMargin_, 0, contentViewWidth_, cellHeight()}, layout);
    WNTopicCollectionCell::registerIn(*collectionView_);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setAlwaysBounceHorizontal(true);
    collectionView_->setBackgroundColor(ui::Color::whiteColor());
    addSubview(collectionView_);
}

double WNTopicCollectionView::cellHeight() { return WNTopicCollectionCell::cellHeight(); }

void WNTopicCollectionView::layoutSubviews() {
    ui::View::layoutSubviews();
    collectionView_->setFrame(
        {collectionLeftMargin_, 0, bounds().size.width - 2 * collectionLeftMargin_, bounds().size.height});
}

void WNTopicCollectionView::reloadData(bool scroll) {
    auto owner = delegate.lock();
    std::optional<size_t> index;
    if (owner) {
        if (auto videos = owner->getData()) showVideos = std::move(*videos);
        index = owner->getCurrentIndex();
        if (index) currentPlayIndex = *index;
    }
    collectionView_->reloadData();
    if (scroll && index) scrollToPlaying();
}

void WNTopicCollectionView::scrollToPlaying() {
    // An index past the list marks no card and moves nothing.
    if (currentPlayIndex >= showVideos.size()) return;
    collectionView_->scrollToItemAtIndexPath({0, static_cast<int>(currentPlayIndex)},
                                             ui::CollectionViewScrollPosition::CenteredHorizontally, true);
}

int WNTopicCollectionView::numberOfItemsInSection(ui::CollectionView&, int) {
    return static_cast<int>(showVideos.size());
}

std::shared_ptr<ui::CollectionViewCell> WNTopicCollectionView::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto cell = WNTopicCollectionCell::cellWithCollectionView(collectionView, indexPath);
    auto row = static_cast<size_t>(indexPath.item());
    cell->setVideo(showVideos.at(row));
    cell->setSelectedView(row == currentPlayIndex);
    return cell;
}

void WNTopicCollectionView::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                     const ui::IndexPath& indexPath) {
    collectionView.deselectItemAtIndexPath(indexPath, false);
    auto row = static_cast<size_t>(indexPath.item());
    if (row == currentPlayIndex || row >= showVideos.size()) return;
    currentPlayIndex = row;
    scrollToPlaying();
    if (auto owner = delegate.lock()) owner->topicCollectionViewDidSelectedVideo(showVideos[row], row);
    reloadData(true);
}

void WNTopicCollectionView::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    double pulled = scrollView.contentOffset().x + scrollView.bounds().size.width - scrollView.contentSize().width;
    if (!hasRefreshView_ || pulled < ui::wScale(kTopicPullDistance)) return;
    if (auto owner = delegate.lock()) owner->startRightRefreshToDo();
}
