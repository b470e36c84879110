#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshTableViewDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/TableViewDataSource.h"

class News;
class WNNewsAPI;
class WNRefreshTableView;

class WNNewsListViewControllerDelegate {
public:
    virtual ~WNNewsListViewControllerDelegate() = default;
    // The article to open (null: empty the pane) and its row.
    virtual void goToNewsDetailView(const std::shared_ptr<News>& news, const ui::IndexPath& indexPath) = 0;
};

// The news list beside the content pane: the articles of one menu (or the
// recommended ones), a picture row or a text row each. One article is
// selected; the delegate hears which to open half a second after the last
// choice, so quick taps open only the last article.
class WNNewsListViewController : public WNBaseViewController,
                                 public ui::TableViewDataSource,
                                 public WNRefreshTableViewDelegate,
                                 public RequestCallBackDelegate {
public:
    static constexpr double kNotifyDelay = 0.5;

    WNNewsListViewController();
    ~WNNewsListViewController() override;

    std::string newsId;
    unsigned requestType = 0;
    std::weak_ptr<WNNewsListViewControllerDelegate> delegate;

    void requestStartForNewsList();
    void newsListRefreshData(const std::vector<std::shared_ptr<News>>& rows);
    const std::vector<std::shared_ptr<News>>& listArray() const { return listArray_; }
    const std::shared_ptr<News>& selectNews() const { return selectNews_; }
    const std::shared_ptr<WNRefreshTableView>& myTableView();
    const std::shared_ptr<WNNewsAPI>& newsAPI() const { return newsAPI_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void startHeadRefreshToDo(ui::ScrollView& sender) override;
    void startFootRefreshToDo(ui::ScrollView& sender) override;
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

    // Whether the article shows as a text row ("400*300" is an empty text).
    static bool isTextRow(const News& news);

private:
    void loadFirstCellNewsDetail();
    void selectRow(const ui::IndexPath& indexPath);
    void notifyDelegateTheNewsChanged();
    void cancelNotification();
    void showRows(WNRequest& request);

    std::vector<std::shared_ptr<News>> listArray_;
    std::shared_ptr<WNRefreshTableView> myTableView_;
    std::shared_ptr<WNNewsAPI> newsAPI_;
    std::shared_ptr<News> selectNews_;
    ui::IndexPath currentIndexPath_;
    bool isStart_ = false;
};
