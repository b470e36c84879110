#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Comment/WNCommentViewDelegate.h"
#include "Classes/Topic/WNTopicCollectionView.h"
#include "Classes/Topic/WNTopicDetailBaseViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaViewControllerDelegate.h"
#include "platform/ui/ScrollViewDelegate.h"

class TopicDetail;
class WNCommentReplyTool;
class WNPlayerView;
class WNTopicDetailDescView;
class WNTopicDetailTitleView;

// The full-width page of one topic, pushed by a topic push (by id) or by the
// favourites (with a stored record). Under the application's bar (comments,
// text size, favourite, share) one column holds the title block, the page's
// own player, the description, the strip of the topic's videos and the
// comments; once the title block has scrolled away the player stays fixed
// under the bar. The videos play one after the other, the first after the
// last, and a video that fails is skipped.
class WNTopicDetailViewController : public WNTopicDetailBaseViewController,
                                    public ui::ScrollViewDelegate,
                                    public QMMediaViewControllerDelegate,
                                    public WNCommentViewDelegate,
                                    public WNTopicCollectionViewDelegate {
public:
    static constexpr const char* kCollectSuccess = "收藏专题成功";
    static constexpr const char* kCollectFailure = "收藏专题失败";
    static constexpr const char* kUncollectSuccess = "取消收藏专题成功";
    static constexpr const char* kUncollectFailure = "取消收藏专题失败";
    static constexpr const char* kLoadFailure = "加载失败，请稍后重试";
    static constexpr double kTipDuration = 1.0;
    // Below the page's bar; the floating player sits there too.
    static constexpr double kContentTop = 65;
    // The column's side margins of the player and the comments, of 1024.
    static constexpr double kSideMargin = 155;

    WNTopicDetailViewController();
    // Opened by a push: only a decimal id is asked for.
    explicit WNTopicDetailViewController(std::string topicId);
    ~WNTopicDetailViewController() override;

    // A stored record (the favourites) names the topic; the page still shows
    // what the detail answer brings.
    void setTopicDetail(const std::shared_ptr<TopicDetail>& topicDetail);
    const std::shared_ptr<TopicDetail>& topicDetail() const { return topicDetail_; }
    const std::vector<std::shared_ptr<Video>>& showVideos() const { return showVideos_; }
    const std::shared_ptr<Video>& currentVideo() const { return currentVideo_; }
    const std::string& currentPlayId() const { return currentPlayId_; }
    size_t currentPlayIndex() const { return currentPlayIndex_; }
    const std::shared_ptr<QMMediaPlayRequest>& request() const { return request_; }
    bool isOut() const { return isOut_; }
    const std::shared_ptr<WNTopicDetailTitleView>& titleView() const { return titleView_; }
    const std::shared_ptr<WNTopicDetailDescView>& descView() const { return descView_; }
    const std::shared_ptr<WNTopicCollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<WNPlayerView>& playerBackgroundView() const { return playerBackgroundView_; }
    const std::shared_ptr<WNCommentReplyTool>& replyView() const { return replyView_; }
    // Made on first use.
    const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController();

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void networkChanged(long status) override;
    void mediaPlayerViewControllerAddtionView() override;

    // ---- the bar's buttons and sharing
    void commentBtnClick(ui::Button& button) override;
    void favouriteBtnClick(ui::Button& button) override;
    void fontBtnClick(ui::Button& button) override;
    void shareBtnClick(ui::Button& button) override;
    void addShareViewIsFullScreen(bool fullScreen,
                                  const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) override;

    // ---- the column, the strip and the comments
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    std::optional<std::vector<std::shared_ptr<Video>>> getData() override { return showVideos_; }
    std::optional<size_t> getCurrentIndex() override { return currentPlayIndex_; }
    void topicCollectionViewDidSelectedVideo(const std::shared_ptr<Video>& video, size_t index) override;
    void startRightRefreshToDo() override { WNTopicDetailBaseViewController::startRightRefreshToDo(); }
    void commentViewFinishLoad(double height) override;
    void commentViewCommentCountDidChange(long count) override;

    // ---- the player's callbacks (only these are answered)
    bool respondsTo(Callback callback) const override;
    void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                          bool fullScreen) override;
    void mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController& player,
                                                        const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController& player,
                                                                  bool play) override;
    void mediaPlayerViewControllerVideoDidPlayToEnd(QMMediaPlayerViewController& player,
                                                    const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void mediaPlayerViewControllerDidBecomeErrorStare(QMMediaPlayerViewController& player) override;
    void mediaPlayerViewControllerDidChangePlayerItem(QMMediaPlayerViewController& player,
                                                      const std::shared_ptr<QMMediaPlayRequest>& request) override;
    void mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController& player, long state) override;

    // Asks the topic's detail again (nothing for an id that is not a number).
    void reloadData();

protected:
    void handleManager(WNRequest& request, bool isSuccess) override;
    void initContentScrollView() override;

private:
    void initNavigationBar();
    void setFavouriteSelected(bool selected);
    void detailDidArrive();
    void videosDidArrive();
    void refreshView();
    void refreshDescView();
    // The video becomes current; setCurrentVideo also starts it.
    void makeCurrent(const std::shared_ptr<Video>& video);
    void setCurrentVideo(const std::shared_ptr<Video>& video);
    void toPlayWithQMMediaPlayerItem();
    void setShowVideos(std::vector<std::shared_ptr<Video>> videos);
    // The end or failure of the current video: the next one plays.
    void playNextVideo();
    void updateTitle();
    void floatPlayer(bool out);
    void addSmallConstraints();
    void layoutColumn();
    double playerAreaHeight() const;
    std::shared_ptr<WNTopicDetailViewController> self();

    bool isOut_ = false;
    // Where playback stood when something covered the player (seconds).
    double currentPlaybackTime_ = 0;
    std::shared_ptr<QMMediaPlayRequest> request_;
    std::shared_ptr<TopicDetail> topicDetail_;
    std::string currentPlayId_;
    std::string currentPlayName_;
    size_t currentPlayIndex_ = 0;
    std::vector<std::shared_ptr<Video>> showVideos_;
    std::shared_ptr<Video> currentVideo_;
    std::shared_ptr<WNTopicDetailTitleView> titleView_;
    std::shared_ptr<WNTopicDetailDescView> descView_;
    std::shared_ptr<WNTopicCollectionView> collectionView_;
    std::shared_ptr<ui::View> commentView_;
    std::shared_ptr<WNPlayerView> playerBackgroundView_;
    std::shared_ptr<QMMediaPlayerViewController> mediaViewController_;
    std::shared_ptr<WNCommentReplyTool> replyView_;
};
