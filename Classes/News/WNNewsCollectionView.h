#pragma once
#include <memory>
#include <vector>

#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/View.h"

class News;
namespace ui {
class CollectionView;
}

class WNNewsCollectionViewDelegate {
public:
    virtual ~WNNewsCollectionViewDelegate() = default;
    virtual void newsCollectionViewDidSelectedNews(const std::shared_ptr<News>& news) {}
    virtual std::vector<std::shared_ptr<News>> getData() { return {}; }
};

// One horizontal row of news cards under an article: the news related to
// it, given by the owner, which fetches them and hears the choice.
class WNNewsCollectionView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static std::shared_ptr<WNNewsCollectionView> create(bool fullScreen);
    explicit WNNewsCollectionView(bool fullScreen);

    static double cellHeight();
    // Asks the owner for the rows and shows them.
    void reloadData();
    // Shows "抱歉,暂时没有相关新闻" and returns the height the owner gives the strip.
    double showNoDataView();

    const std::vector<std::shared_ptr<News>>& relatedNews() const { return relatedNews_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    std::shared_ptr<ui::View> noDataView() const { return noDataView_.lock(); }
    double contentViewWidth() const { return contentViewWidth_; }

    std::weak_ptr<WNNewsCollectionViewDelegate> delegate;

    void layoutSubviews() override;
    int numberOfItemsInSection(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

private:
    bool fullScreen_;
    double collectionLeftMargin_ = 0;
    double contentViewWidth_ = 0;
    double collectionViewHeight_ = 0;
    std::vector<std::shared_ptr<News>> relatedNews_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<ui::View> noDataView_;
};
