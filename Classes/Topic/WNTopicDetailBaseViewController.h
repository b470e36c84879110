#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Helpers/Refresh/WNRefreshScrollViewDelegate.h"
#include "Classes/Share/WNBaseSharedViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"

class QMMediaPlayRequest;
class Video;
class WNCommentViewController;
class WNRefreshScrollView;
class WNTopicAPI;
class WNVideoAPI;

// What the Topics tab's content pane and the pushed topic page share: the
// detail and video requests of one topic, the scrolling column with its
// load-more footer (the comments' next page) and the comment list.
class WNTopicDetailBaseViewController : public WNBaseSharedViewController,
                                        public WNRefreshScrollViewDelegate,
                                        public RequestCallBackDelegate {
public:
    ~WNTopicDetailBaseViewController() override;

    std::string topicId;
    // Each read hands the request the page's topicId.
    const std::shared_ptr<WNTopicAPI>& topicDetailAPI();
    const std::shared_ptr<WNVideoAPI>& videosAPI();
    void setVideosAPI(std::shared_ptr<WNVideoAPI> api) { videosAPI_ = std::move(api); }
    // The video request as it stands (null before the first read).
    const std::shared_ptr<WNVideoAPI>& currentVideosAPI() const { return videosAPI_; }
    const std::shared_ptr<WNRefreshScrollView>& contentView() const { return contentView_; }
    const std::shared_ptr<WNCommentViewController>& commentVC() const { return commentVC_; }

    void viewDidLoad() override;
    void requestCallbackSuccess(WNRequest& request) override { handleManager(request, true); }
    void requestCallbackFailure(WNRequest& request) override { handleManager(request, false); }
    bool startFooterRefreshToDo(WNRefreshScrollView& scrollView) override;
    virtual void startRightRefreshToDo();

    // A topic video's play request: (videoId, on demand, name, current user or "").
    static std::shared_ptr<QMMediaPlayRequest> playRequest(const Video& video, bool withDuration);
    static std::vector<std::shared_ptr<QMMediaPlayRequest>> playRequests(
        const std::vector<std::shared_ptr<Video>>& videos);

protected:
    virtual void handleManager(WNRequest& request, bool isSuccess) {}
    virtual void initContentScrollView();
    void stopRequests();
    // Scrolls the laid-out column so the comment list's top line shows, less
    // the height a player floating over the column hides.
    void scrollColumnToComments(double hiddenHeight);

    std::shared_ptr<WNTopicAPI> topicDetailAPI_;
    std::shared_ptr<WNVideoAPI> videosAPI_;
    std::shared_ptr<WNRefreshScrollView> contentView_;
    std::shared_ptr<WNCommentViewController> commentVC_;
};
