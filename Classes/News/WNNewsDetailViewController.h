#pragma once
#include <memory>
#include <string>

#include "Classes/News/WNNewsDetailBaseController.h"
#include "platform/ui/ScrollViewDelegate.h"

class WNNewsDetailTitleView;
class WNPlayerView;

// The full-width news page pushed by a push notification (by id), by the
// related strip of the News tab, by the match page and by the favourites.
// One article in the layout of its type: a rich body (inline videos play in
// place), a video news (title, the player playing at once, the text), or
// the description view; then the related strip and the comment list. Its
// bar carries comments, text size, favourite and share.
class WNNewsDetailViewController : public WNNewsDetailBaseController, public ui::ScrollViewDelegate {
public:
    static constexpr const char* kCollectSuccess = "收藏新闻成功";
    static constexpr const char* kCollectFailure = "收藏新闻失败";
    static constexpr const char* kUncollectSuccess = "取消收藏新闻成功";
    static constexpr const char* kUncollectFailure = "取消收藏新闻失败";
    static constexpr double kTipDuration = 1.0;
    // The page's bar, and where the floating player sits under it.
    static constexpr double kContentTop = 65;

    WNNewsDetailViewController() = default;
    // Opened by an id from a push or a link: only a decimal id is asked for.
    explicit WNNewsDetailViewController(std::string newsId) : newsId_(std::move(newsId)) {}

    const std::string& newsId() const { return newsId_; }
    // Shows another article (in place when the page is already built).
    void setNews(const std::shared_ptr<News>& news);
    int64_t newsType() const { return newsType_; }
    const std::shared_ptr<WNNewsDetailTitleView>& titleView() const { return titleView_; }
    const std::shared_ptr<WNPlayerView>& playerBackgroundView() const { return playerBackgroundView_; }
    bool isOut() const { return isOut_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void commentBtnClick(ui::Button& button) override;
    void favouriteBtnClick(ui::Button& button) override;
    void fontBtnClick(ui::Button& button) override;
    void shareBtnClick(ui::Button& button) override;
    void addShareViewIsFullScreen(bool fullScreen,
                                  const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) override;

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void commentViewCommentCountDidChange(long count) override;
    void newsCollectionViewDidSelectedNews(const std::shared_ptr<News>& news) override { setNews(news); }
    void networkChanged(long status) override;
    void mediaPlayerViewControllerAddtionView() override;
    void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                          bool fullScreen) override;
    void mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController& player,
                                                                  bool play) override;
    void mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController& player,
                                                        const std::shared_ptr<QMMediaPlayerItem>& item) override;

    void reloadData();
    void toPlayWithQMMediaPlayerItem();
    void pauseNewsPlay();
    void stopNewsPlay();
    void continueNewsPlay();

protected:
    void configurePlayer(QMMediaPlayerViewController& player) override;
    void detailDidArrive() override;
    void relayoutContent() override;

private:
    void initNavigationBar();
    void refreshView();
    void refreshDetailView();
    void removeViews();
    void addSmallConstraints();
    void setFavouriteSelected(bool selected);
    void floatPlayer(bool out);

    std::string newsId_;
    int64_t newsType_ = 0;
    std::shared_ptr<WNNewsDetailTitleView> titleView_;
    std::shared_ptr<WNPlayerView> playerBackgroundView_;
    bool isOut_ = false;
    bool enableDetection_ = false;
};
