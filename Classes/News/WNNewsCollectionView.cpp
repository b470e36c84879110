#include "Classes/News/WNNewsCollectionView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/News/WNNewsMeasures.h"
#include "Classes/News/WNNewsRelatedCell.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

std::shared_ptr<WNNewsCollectionView> WNNewsCollectionView::create(bool fullScreen) {
    auto strip = std::make_shared<WNNewsCollectionView>(fullScreen);
    strip->collectionView_->setDelegate(strip.get());
    strip->collectionView_->setDataSource(strip.get());
    return strip;
}

WNNewsCollectionView::WNNewsCollectionView(bool fullScreen) : fullScreen_(fullScreen) {
    collectionLeftMargin_ = ui::wScale(fullScreen ? 155 : 20);
    double base = fullScreen ? WNNewsMeasures::screenWidth() : WNNewsMeasures::paneWidth();
    contentViewWidth_ = base - 2 * collectionLeftMargin_;
    collectionViewHeight_ = cellHeight();
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->itemSize = {WNNewsRelatedCell::cellWidth(), cellHeight()};
    layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
    layout->sectionInset = {0, 0, 0, 0};
    layout->minimumInteritemSpacing = ui::wScale(12);
    collectionView_ = std::make_shared<ui::CollectionView>(
        ui::Rect{collectionLeftMargin_, 0, contentViewWidth_, collectionViewHeight_}, layout);
    WNNewsRelatedCell::registerIn(*collectionView_);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setBackgroundColor(ui::Color::whiteColor());
    addSubview(collectionView_);
}

double WNNewsCollectionView::cellHeight() { return WNNewsRelatedCell::cellHeight(); }

void WNNewsCollectionView::layoutSubviews() {
    ui::View::layoutSubviews();
    collectionView_->setFrame(
        {collectionLeftMargin_, 0, bounds().size.width - 2 * collectionLeftMargin_, bounds().size.height});
}

void WNNewsCollectionView::reloadData() {
    if (auto owner = delegate.lock()) relatedNews_ = owner->getData();
    collectionView_->reloadData();
}

double WNNewsCollectionView::showNoDataView() {
    double h = ui::hScale(130) - 3 * ui::hScale(15) - ui::hScale(20);
    auto empty = std::make_shared<ui::View>(ui::Rect{0, 0, contentViewWidth_, h});
    auto label = std::make_shared<ui::Label>();
    label->setText("抱歉,暂时没有相关新闻");
    label->setFont(ui::Font::systemFont(13));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(hexColor("#a2a6b2"));
    ui::Size size = label->sizeThatFits({0, 0});
    double lineHeight = label->font().lineHeight();
    double top = (ui::hScale(130) - lineHeight) * 0.5 - ui::hScale(15) - ui::hScale(15) - ui::hScale(20);
    label->setFrame({(contentViewWidth_ - size.width) / 2, top, size.width, lineHeight});
    empty->addSubview(label);
    collectionView_->insertSubview(empty, 0);
    noDataView_ = empty;
    return h;
}

int WNNewsCollectionView::numberOfItemsInSection(ui::CollectionView&, int) {
    return static_cast<int>(relatedNews_.size());
}

std::shared_ptr<ui::CollectionViewCell> WNNewsCollectionView::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                     const ui::IndexPath& indexPath) {
    auto cell = WNNewsRelatedCell::cellWithCollectionView(collectionView, indexPath);
    cell->setNews(relatedNews_.at(static_cast<size_t>(indexPath.item())));
    return cell;
}

void WNNewsCollectionView::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                    const ui::IndexPath& indexPath) {
    collectionView.deselectItemAtIndexPath(indexPath, false);
    if (auto owner = delegate.lock())
        owner->newsCollectionViewDidSelectedNews(relatedNews_.at(static_cast<size_t>(indexPath.item())));
}
