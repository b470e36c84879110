#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshTableViewDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/TableViewDataSource.h"

class News;
class WNAlbumListBothCell;
class WNNewsAPI;
class WNRefreshTableView;

class WNAlbumListViewControllerDelegate {
public:
    virtual ~WNAlbumListViewControllerDelegate() = default;
    virtual void albumListDidSelectedAlbum(const std::shared_ptr<News>& album) = 0;
};

// The album list of the Albums tab: rows of two and three thumbnails in a
// pattern of five (two, two, three, three, three), with pull-down refresh
// and load-more. The first album is chosen as soon as its row is built; a
// tap chooses another. Each appearance asks the service again.
class WNAlbumListViewController : public WNBaseViewController,
                                  public ui::TableViewDataSource,
                                  public WNRefreshTableViewDelegate,
                                  public RequestCallBackDelegate {
public:
    static constexpr int kPattern = 5;
    static constexpr int kBothRows = 2;

    ~WNAlbumListViewController() override;

    std::weak_ptr<WNAlbumListViewControllerDelegate> delegate;

    const std::vector<std::shared_ptr<News>>& albumList() const { return albumList_; }
    const std::shared_ptr<News>& selectAlbum() const { return selectAlbum_; }
    const std::shared_ptr<WNNewsAPI>& albumListAPI();
    const std::shared_ptr<WNRefreshTableView>& albumTableView();
    // Whether a row shows two thumbnails (else three).
    static bool isBothRow(int row) { return row % kPattern < kBothRows; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void networkChanged(long status) override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void startHeadRefreshToDo(ui::ScrollView& sender) override;
    void startFootRefreshToDo(ui::ScrollView& sender) override;
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

private:
    void setAlbumList(std::vector<std::shared_ptr<News>> albums);
    void endRefreshes();
    void hideLoading();
    void notifyChoice(const std::shared_ptr<News>& album);
    std::shared_ptr<WNAlbumListBothCell> visibleCellOf(const std::shared_ptr<News>& album) const;

    std::vector<std::shared_ptr<News>> albumList_;
    bool hasList_ = false;
    std::shared_ptr<WNRefreshTableView> albumTableView_;
    std::shared_ptr<WNNewsAPI> albumListAPI_;
    std::shared_ptr<News> selectAlbum_;
};
