#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Comment/WNCommentViewDelegate.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollViewDelegate.h"
#include "Classes/News/WNNewsCollectionView.h"
#include "Classes/News/WNNewsPlayback.h"
#include "Classes/News/WNNewsRichDetailView.h"
#include "Classes/Share/WNBaseSharedViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaViewControllerDelegate.h"

class News;
class WNCommentReplyTool;
class WNCommentViewController;
class WNNewsAPI;
class WNRefreshScrollView;
class QMMediaPlayerViewController;

// What the content pane and the pushed news page share: the detail and
// related requests of one article, the scroll view holding body, related
// strip and comment list, the comment entry bar, and the inline videos of
// a rich body with their resume positions.
class WNNewsDetailBaseController : public WNBaseSharedViewController,
                                   public RequestCallBackDelegate,
                                   public WNCommentViewDelegate,
                                   public WNRefreshScrollViewDelegate,
                                   public WNNewsCollectionViewDelegate,
                                   public WNNewsRichDetailViewDelegate,
                                   public QMMediaViewControllerDelegate {
public:
    static constexpr double kScrollDuration = 0.25;

    ~WNNewsDetailBaseController() override;

    const std::shared_ptr<News>& news() const { return news_; }
    const std::shared_ptr<News>& newsDetail() const { return newsDetail_; }
    const std::vector<std::shared_ptr<News>>& relatedNews() const { return relatedNews_; }
    const std::shared_ptr<WNNewsAPI>& newsDetailAPI() const { return newsDetailAPI_; }
    const std::shared_ptr<WNNewsAPI>& relatedNewsAPI() const { return relatedNewsAPI_; }
    const std::shared_ptr<WNRefreshScrollView>& contentView() const { return contentView_; }
    const std::shared_ptr<ui::View>& detailView() const { return detailView_; }
    const std::shared_ptr<WNNewsCollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<WNCommentViewController>& commentVC() const { return commentVC_; }
    const std::shared_ptr<WNCommentReplyTool>& replyView() const { return replyView_; }
    // Made on first use.
    const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController();
    bool hasPlayer() const { return mediaViewController_ != nullptr; }
    const WNNewsPlayback& playback() const { return playback_; }
    const std::shared_ptr<NewsRichVideo>& currentVideo() const { return currentVideo_; }
    std::shared_ptr<ui::View> playerView() const { return playerView_.lock(); }
    double currentPlaybackTime() const { return currentPlaybackTime_; }
    double collectionViewHeight() const { return collectionViewHeight_; }

    // ---- answers and callbacks
    void requestCallbackSuccess(WNRequest& request) override { handleManager(request, true); }
    void requestCallbackFailure(WNRequest& request) override { handleManager(request, false); }
    void commentViewFinishLoad(double height) override;
    bool startFooterRefreshToDo(WNRefreshScrollView& scrollView) override;
    std::vector<std::shared_ptr<News>> getData() override { return relatedNews_; }
    void richDetailStartToPlay(const std::shared_ptr<ui::View>& container,
                               const std::shared_ptr<NewsRichVideo>& video) override;
    void richDetailFinishParseHTMLContent(WNNewsRichDetailView& view) override;
    void richDetailWillJumpToUrl(const std::optional<std::string>& url, const std::string& title) override;
    void mediaPlayerViewControllerWillDismiss(QMMediaPlayerViewController& player) override;
    void mediaPlayerViewControllerVideoDidPlayToEnd(QMMediaPlayerViewController& player,
                                                    const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController& player, long state) override;

    // ---- playback steps
    void backupPlayTime();
    void stopPlayer();
    void removePlayer();

    // A news id goes into a request path only when it is a decimal number.
    static bool isNumericNewsId(const std::string& newsId);

protected:
    // The player's seat: tests watch where a start begins and set the position.
    virtual void startPlayer(const std::shared_ptr<QMMediaPlayRequest>& request, double fromDuration);
    virtual double playerPosition();
    virtual void configurePlayer(QMMediaPlayerViewController& player) {}

    // Subclass steps.
    virtual void detailDidArrive() = 0;
    virtual void detailMissing();
    virtual void relayoutContent() = 0;
    virtual std::shared_ptr<ui::View> loadingHost();

    void buildScrollView(bool fullScreenBar);
    // Stops both requests, drops the related one and asks the detail of the id.
    void requestDetail(const std::string& newsId);
    void stopRequests();
    void handleManager(WNRequest& request, bool isSuccess);
    void refreshRelated();
    void relatedViewShowNoneView();
    void buildCommentList(double width);
    void removeCommentList();
    void removeContentViews();
    // Shows the entry bar and scrolls so the comment list's top shows, less
    // the part a floating player hides.
    void scrollToComments(double hiddenHeight);
    void setPlayerViewInto(const std::shared_ptr<ui::View>& container);
    std::shared_ptr<WNNewsRichDetailView> richBody() const;
    // The scroll content from top to bottom, placed at x with width; returns
    // the bottom.
    double stackContent(const std::vector<std::pair<std::shared_ptr<ui::View>, double>>& viewsAndHeights, double top);
    void finishContent(double bottom);

    std::shared_ptr<News> news_;
    std::shared_ptr<News> newsDetail_;
    std::vector<std::shared_ptr<News>> relatedNews_;
    std::shared_ptr<WNNewsAPI> newsDetailAPI_;
    std::shared_ptr<WNNewsAPI> relatedNewsAPI_;
    std::shared_ptr<WNRefreshScrollView> contentView_;
    std::shared_ptr<ui::View> detailView_;
    std::shared_ptr<WNNewsCollectionView> collectionView_;
    std::shared_ptr<WNCommentViewController> commentVC_;
    std::shared_ptr<WNCommentReplyTool> replyView_;
    std::shared_ptr<QMMediaPlayerViewController> mediaViewController_;
    WNNewsPlayback playback_;
    std::shared_ptr<NewsRichVideo> currentVideo_;
    std::weak_ptr<ui::View> playerView_;
    double currentPlaybackTime_ = 0;
    double collectionViewHeight_ = 0;
    double commentViewWidth_ = 0;
    double contentX_ = 0;
    double contentWidth_ = 0;
};
