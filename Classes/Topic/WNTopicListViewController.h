#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshTableViewDelegate.h"
#include "Classes/Topic/WNTopicBaseCell.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/TableViewDataSource.h"

class Topic;
class Video;
class WNRefreshTableView;
class WNTopicAPI;

class WNTopicListViewControllerDelegate {
public:
    virtual ~WNTopicListViewControllerDelegate() = default;
    // The chosen topic (null when the list is empty), its row, and the video
    // a thumbnail chose (null otherwise).
    virtual void goToTopicDetailView(const std::shared_ptr<Topic>& topic, const ui::IndexPath& indexPath,
                                     const std::shared_ptr<Video>& video) = 0;
    virtual void cancleWaitingBaseView() = 0;
};

// The topic list of the Topics tab: picture cards with pull-down refresh and
// load-more. A first-page load chooses the first topic by itself; every
// choice reaches the tab half a second after the last tap.
class WNTopicListViewController : public WNBaseViewController,
                                  public ui::TableViewDataSource,
                                  public WNRefreshTableViewDelegate,
                                  public RequestCallBackDelegate,
                                  public WNTopicBaseCellDelegate {
public:
    static constexpr double kNotifyDelay = 0.5;
    static constexpr const char* kLoadFailed = "加载失败，请稍后重试";

    WNTopicListViewController();
    ~WNTopicListViewController() override;

    std::weak_ptr<WNTopicListViewControllerDelegate> delegate;

    void requestStartForTopicList();
    void requestRefreshForTopicList();
    void requestLoadForTopicList();

    const std::vector<std::shared_ptr<Topic>>& listArray() const { return listArray_; }
    const std::shared_ptr<Topic>& selectTopic() const { return selectTopic_; }
    const std::shared_ptr<WNTopicAPI>& topicAPI() const { return topicAPI_; }
    const std::shared_ptr<WNRefreshTableView>& myTableView();
    bool isStart() const { return isStart_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void startHeadRefreshToDo(ui::ScrollView& sender) override { requestRefreshForTopicList(); }
    void startFootRefreshToDo(ui::ScrollView& sender) override { requestLoadForTopicList(); }
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;
    void imageViewClick(WNTopicBaseCell& cell, int tag) override;

private:
    void showRows();
    void loadTopicFirstCellTopicDetail();
    void didSelectTopic(const std::shared_ptr<Topic>& topic, const ui::IndexPath& indexPath);
    void notifyDelegateTheTopicChanged();
    void cancelNotification();
    static bool usesThumbnails(const Topic& topic);

    std::vector<std::shared_ptr<Topic>> listArray_;
    std::shared_ptr<WNRefreshTableView> myTableView_;
    std::shared_ptr<WNTopicAPI> topicAPI_;
    std::shared_ptr<Topic> selectTopic_;
    ui::IndexPath currentIndexPath_;
    int currentSelectedIndex_ = -1;
    bool isStart_ = false;
};
