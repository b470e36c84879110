#pragma once
#include <memory>
#include <vector>

#include "Classes/Share/WNBaseSharedViewController.h"
#include "Classes/Topic/WNTopicContentViewController.h"
#include "Classes/Topic/WNTopicListViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaViewControllerDelegate.h"

namespace ui {
class ImageView;
}

// The root page of the Topics tab: the topic list on the left, the player
// on the right and the chosen topic's pane under it. The tab turns the
// list's choice into a topic for the pane and the pane's play requests into
// playback; the end or failure of a video moves the pane to the next one.
class WNTopicViewController : public WNBaseSharedViewController,
                              public WNTopicListViewControllerDelegate,
                              public WNTopicContentViewControllerDelegate,
                              public QMMediaViewControllerDelegate {
public:
    static constexpr size_t kTopicTabIndex = 4;
    static constexpr double kListWidth = 359;     // of 1024
    static constexpr double kPlayerHeight = 323;  // of 768
    static constexpr double kAnimationDuration = 0.5;

    WNTopicViewController();
    ~WNTopicViewController() override;

    const std::shared_ptr<WNTopicListViewController>& listViewController();
    const std::shared_ptr<WNTopicContentViewController>& detailViewController();
    const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController() const { return mediaViewController_; }
    const std::shared_ptr<ui::View>& playerBackground() const { return playerBackground_; }
    const std::shared_ptr<ui::ImageView>& playerPlaceHolder() const { return playerPlaceHolder_; }
    const std::shared_ptr<Topic>& currentTopic() const { return currentTopic_; }
    const std::shared_ptr<QMMediaPlayRequest>& request() const { return request_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void networkChanged(long status) override;

    void goToTopicDetailView(const std::shared_ptr<Topic>& topic, const ui::IndexPath& indexPath,
                             const std::shared_ptr<Video>& video) override;
    void cancleWaitingBaseView() override;
    void mediaPlayerStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) override;
    void mediaPlayerSetPlayRequest(const std::vector<std::shared_ptr<QMMediaPlayRequest>>& requests) override;
    void shareButtonDidClick() override;
    void addShareViewIsFullScreen(bool fullScreen,
                                  const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) override;

    void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                          bool fullScreen) override;
    void mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController& player,
                                                        const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void mediaPlayerViewControllerVideoDidPlayToEnd(QMMediaPlayerViewController& player,
                                                    const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void mediaPlayerViewControllerDidBecomeErrorStare(QMMediaPlayerViewController& player) override;
    void mediaPlayerViewControllerDidChangePlayerItem(QMMediaPlayerViewController& player,
                                                      const std::shared_ptr<QMMediaPlayRequest>& request) override;
    void mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController& player,
                                                                  bool play) override;
    void mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController& player, long state) override;
    void mediaPlayerViewControllerAddtionView() override;

    void initPlayer();
    void removePlayer();

private:
    std::string currentVideoId() const;

    std::shared_ptr<WNTopicListViewController> listViewController_;
    std::shared_ptr<WNTopicContentViewController> detailViewController_;
    std::shared_ptr<QMMediaPlayerViewController> mediaViewController_;
    std::shared_ptr<ui::View> playerBackground_;
    std::shared_ptr<ui::ImageView> playerPlaceHolder_;
    std::shared_ptr<Topic> currentTopic_;
    std::shared_ptr<QMMediaPlayRequest> request_;
    double currentPlaybackTime_ = 0;
};
