#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/News/WNNewsDetailViewDelegate.h"
#include "Classes/News/WNNewsListViewController.h"
#include "Classes/Share/WNBaseSharedViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaViewControllerDelegate.h"

class WNNewsContentController;
namespace ui {
class ImageView;
}

class WNNewsItemViewControllerDelegate {
public:
    virtual ~WNNewsItemViewControllerDelegate() = default;
    virtual void newsItemViewControllerDidSelectFullScreenMode(bool fullScreen) = 0;
};

// One page of the News tab: the list of a menu on the left, the content
// pane on the right, and above the pane a player strip for video news.
// Four layouts: text, video, player full screen, content full screen.
class WNNewsItemViewController : public WNBaseSharedViewController,
                                 public WNNewsListViewControllerDelegate,
                                 public WNNewsDetailViewDelegate,
                                 public QMMediaViewControllerDelegate {
public:
    enum LayoutStyle : unsigned { kText = 0, kVideo = 1, kPlayerFullScreen = 2, kContentFullScreen = 3 };
    static constexpr double kAnimationDuration = 0.5;
    static constexpr double kListWidth = 359;     // of 1024
    static constexpr double kPlayerHeight = 323;  // of 768

    WNNewsItemViewController();
    ~WNNewsItemViewController() override;

    std::string newsId;
    unsigned requestType = 0;
    std::weak_ptr<WNNewsItemViewControllerDelegate> delegate;

    const std::shared_ptr<WNNewsListViewController>& listController();
    const std::shared_ptr<WNNewsContentController>& detailController() const { return detailController_; }
    const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController() const { return mediaViewController_; }
    const std::shared_ptr<ui::ImageView>& playerBackground();
    unsigned layoutStyle() const { return layoutStyle_; }
    const std::shared_ptr<QMMediaPlayRequest>& request() const { return request_; }

    void transformItemControllerData(size_t index);
    void newsItemRefreshData(const std::vector<std::shared_ptr<News>>* rows);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void updateViewConstraints();

    void goToNewsDetailView(const std::shared_ptr<News>& news, const ui::IndexPath& indexPath) override;
    void mediaPlayerStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) override;
    void newsDetailViewDidSelectFullScreenMode(bool fullScreen, std::function<void(bool)> completion) override;
    void shareButtonClick() override;
    void addShareViewIsFullScreen(bool fullScreen,
                                  const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) override;
    void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                          bool fullScreen) override;
    void mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController& player,
                                                        const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController& player,
                                                                  bool play) override;
    void mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController& player, long state) override;
    void mediaPlayerViewControllerAddtionView() override;

    void addPlayer();
    void removePlayer();
    void stopPlayer();
    void continueToPlay();

private:
    void refreshPlayerView(const std::shared_ptr<News>& news);
    void switchLayout(unsigned style, bool fullScreen, std::function<void()> done);
    std::string newsDetailVid() const;

    std::shared_ptr<WNNewsListViewController> listController_;
    std::shared_ptr<WNNewsContentController> detailController_;
    std::shared_ptr<QMMediaPlayerViewController> mediaViewController_;
    std::shared_ptr<ui::ImageView> playerBackground_;
    unsigned layoutStyle_ = kText;
    std::shared_ptr<QMMediaPlayRequest> request_;
    double currentPlaybackTime_ = 0;
};
