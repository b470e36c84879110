#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshCollectionViewDelegate.h"
#include "Classes/News/WNRelatedNewsControllerDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/CollectionViewDataSource.h"

class News;
class WNNewsAPI;
class WNRefreshCollectionView;
class WNRelatedNewsNoneView;

// The "新闻" tab of a match page: a grid of news cards of one match, pages
// of 20 with pull-to-refresh and load-more, a placeholder when the match has
// no news and a tip when nothing could be loaded.
class WNRelatedNewsController : public WNBaseViewController,
                                public ui::CollectionViewDataSource,
                                public WNRefreshCollectionViewDelegate,
                                public RequestCallBackDelegate {
public:
    static constexpr const char* kFailureTip = "加载失败,请稍候再试";
    // The service's page size, which the footer rule counts on.
    static constexpr size_t kPageSize = 20;

    explicit WNRelatedNewsController(bool fullScreen);
    ~WNRelatedNewsController() override;

    bool isFullScreen() const { return isFullScreen_; }
    // A new id drops the rows and loads its first page; the same id or none
    // does nothing.
    void setRelatedId(const std::string& relatedId);
    const std::string& relatedId() const { return relatedId_; }
    const std::vector<std::shared_ptr<News>>& newsArray() const { return newsArray_; }
    const std::shared_ptr<WNRefreshCollectionView>& collectionView();
    const std::shared_ptr<WNRelatedNewsNoneView>& backgroundView() const { return backgroundView_; }
    // Whether the placeholder shows.
    bool showsBackgroundView() const;
    const std::shared_ptr<WNNewsAPI>& newsAPI() const { return newsAPI_; }

    std::weak_ptr<WNRelatedNewsControllerDelegate> delegate;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfItemsInSection(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    void startHeadRefreshToDo(ui::ScrollView& sender) override;
    void startFootRefreshToDo(ui::ScrollView& sender) override;
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

private:
    void handleManager(WNRequest& request, bool isSuccess);
    const std::shared_ptr<WNNewsAPI>& request();
    void setBackgroundShown(bool shown);

    bool isFullScreen_;
    bool isRefresh_ = false;
    std::string relatedId_;
    std::vector<std::shared_ptr<News>> newsArray_;
    std::shared_ptr<WNRefreshCollectionView> collectionView_;
    std::shared_ptr<WNRelatedNewsNoneView> backgroundView_;
    std::shared_ptr<WNNewsAPI> newsAPI_;
};
