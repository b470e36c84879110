#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Comment/WNCommentViewDelegate.h"
#include "Classes/Topic/WNTopicCollectionView.h"
#include "Classes/Topic/WNTopicDetailBaseViewController.h"
#include "Classes/Topic/WNTopicDetailTitleView.h"
#include "platform/ui/TableView.h"

class Topic;
class TopicDetail;
class WNCommentReplyTool;
class WNTopicDetailDescView;

class WNTopicContentViewControllerDelegate {
public:
    virtual ~WNTopicContentViewControllerDelegate() = default;
    virtual void mediaPlayerStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) = 0;
    virtual void mediaPlayerSetPlayRequest(const std::vector<std::shared_ptr<QMMediaPlayRequest>>& requests) = 0;
    virtual void shareButtonDidClick() = 0;
};

// The Topics tab's pane under its player: the chosen topic's title block,
// then in one column its description, its video strip and its comments.
// The pane owns no player: it decides which video is current, hands the
// tab the play list and each request to start (only while it is shown),
// follows the tab's player, and plays the topic's videos in a loop.
class WNTopicContentViewController : public WNTopicDetailBaseViewController,
                                     public WNTopicDetailTitleViewDelegate,
                                     public WNCommentViewDelegate,
                                     public WNTopicCollectionViewDelegate {
public:
    WNTopicContentViewController();
    ~WNTopicContentViewController() override;

    ui::IndexPath indexPath;
    std::weak_ptr<WNTopicContentViewControllerDelegate> delegate;

    // A topic opens it (video: the one to play once the list is known); no
    // topic switches to another video of the topic shown.
    void setTopic(const std::shared_ptr<Topic>& topic, const std::shared_ptr<Video>& video);
    void playerdidChangePlayerItem(const std::shared_ptr<QMMediaPlayRequest>& request);
    // The current video ended or failed: the next one, the first after the last.
    void toRunLoopPlay();

    const std::shared_ptr<Topic>& topic() const { return topic_; }
    const std::shared_ptr<Video>& currentVideo() const { return currentVideo_; }
    const std::shared_ptr<TopicDetail>& topicDetail() const { return topicDetail_; }
    const std::vector<std::shared_ptr<Video>>& showVideos() const { return showVideos_; }
    size_t currentPlayIndex() const { return currentPlayIndex_; }
    const std::string& currentPlayId() const { return currentPlayId_; }
    const std::shared_ptr<WNTopicDetailTitleView>& titleView() const { return titleView_; }
    const std::shared_ptr<WNTopicDetailDescView>& descView() const { return descView_; }
    const std::shared_ptr<WNTopicCollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<WNCommentReplyTool>& replyView() const { return replyView_; }
    bool isAppear() const { return isAppear_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void changeFontBtnDidClick() override;
    void commentBtnDidClick() override;
    void titleVideoDidChanged(double delta) override;
    void shareBtnDidClick() override;
    void commentViewFinishLoad(double height) override;
    void commentViewCommentCountDidChange(long count) override;
    std::optional<std::vector<std::shared_ptr<Video>>> getData() override { return showVideos_; }
    std::optional<size_t> getCurrentIndex() override { return currentPlayIndex_; }
    void topicCollectionViewDidSelectedVideo(const std::shared_ptr<Video>& video, size_t index) override;
    void startRightRefreshToDo() override { WNTopicDetailBaseViewController::startRightRefreshToDo(); }

protected:
    void handleManager(WNRequest& request, bool isSuccess) override;
    void initContentScrollView() override;

private:
    void reloadData();
    void detailDidArrive(bool isSuccess);
    void videosDidArrive();
    bool handleSelectedVideoNeedSwitchToFirst(bool fallBack);
    void setCurrentVideo(const std::shared_ptr<Video>& video);
    void toPlayWithQMMediaPlayerItem();
    void setShowVideos(std::vector<std::shared_ptr<Video>> videos);
    void refreshView();
    void refreshDescView();
    void removeViews();
    void removeData();
    void updateDefaultContraints();
    void addConstraintForContentView();
    const std::shared_ptr<WNTopicCollectionView>& strip();
    std::shared_ptr<WNTopicContentViewController> self();

    bool isAppear_ = false;
    std::shared_ptr<Topic> topic_;
    std::shared_ptr<Video> currentVideo_;
    std::vector<std::shared_ptr<Video>> showVideos_;
    std::string currentPlayId_;
    std::string currentPlayName_;
    size_t currentPlayIndex_ = 0;
    std::shared_ptr<TopicDetail> topicDetail_;
    std::shared_ptr<Video> selectedVideo_;
    std::shared_ptr<WNCommentReplyTool> replyView_;
    std::shared_ptr<WNTopicDetailTitleView> titleView_;
    std::shared_ptr<WNTopicDetailDescView> descView_;
    std::shared_ptr<WNTopicCollectionView> collectionView_;
};
