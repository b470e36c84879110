#include "Classes/Topic/WNTopicDetailBaseViewController.h"

#include <algorithm>

#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/API/WNTopicAPI.h"
#include "NetworkService/API/WNVideoAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "NetworkService/Model/Video.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"

WNTopicDetailBaseViewController::~WNTopicDetailBaseViewController() { stopRequests(); }

const std::shared_ptr<WNTopicAPI>& WNTopicDetailBaseViewController::topicDetailAPI() {
    if (!topicDetailAPI_)
        topicDetailAPI_ = WNRequest::createRequestWithDelegate<WNTopicAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    topicDetailAPI_->setTopicId(topicId);
    return topicDetailAPI_;
}

const std::shared_ptr<WNVideoAPI>& WNTopicDetailBaseViewController::videosAPI() {
    if (!videosAPI_)
        videosAPI_ = WNRequest::createRequestWithDelegate<WNVideoAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    videosAPI_->setProgramId(topicId);
    return videosAPI_;
}

void WNTopicDetailBaseViewController::stopRequests() {
    if (topicDetailAPI_) topicDetailAPI_->stop();
    if (videosAPI_) videosAPI_->stop();
}

void WNTopicDetailBaseViewController::viewDidLoad() {
    WNBaseSharedViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
}

void WNTopicDetailBaseViewController::initContentScrollView() {
    contentView_ = std::make_shared<WNRefreshScrollView>(ui::Rect{}, false, WNRefreshViewTypeFooter);
    contentView_->setBounces(true);
    contentView_->setRefreshDelegate(this);
    contentView_->showFooter();
    view()->addSubview(contentView_);
}

void WNTopicDetailBaseViewController::startRightRefreshToDo() { videosAPI()->load(); }

bool WNTopicDetailBaseViewController::startFooterRefreshToDo(WNRefreshScrollView&) {
    WNCommentViewController::loadMoreBelow(commentVC_, contentView_);
    return true;
}

void WNTopicDetailBaseViewController::scrollColumnToComments(double hiddenHeight) {
    if (!commentVC_ || !contentView_) return;
    double y = commentVC_->view()->frame().origin.y;
    if (auto line = commentVC_->topLine()) y = line->convertRectTo(line->bounds(), contentView_.get()).origin.y;
    y -= hiddenHeight;
    double limit = contentView_->contentSize().height - contentView_->frame().size.height;
    if (y > 0 && limit > 0) contentView_->setContentOffset({0, std::min(y, limit)}, true);
}

std::shared_ptr<QMMediaPlayRequest> WNTopicDetailBaseViewController::playRequest(const Video& video,
                                                                                 bool withDuration) {
    const auto& user = UserManager::sharedInstance().userInfo();
    auto request = QMMediaPlayRequest::playRequestWithIdentifier(video.videoIdText(), QMMediaStreamTypeVOD,
                                                                 video.name(), user ? user->userId().value_or("") : "");
    if (withDuration) request->duration = WNUtitiesMethod::totalTimeText(video.duration());
    return request;
}

std::vector<std::shared_ptr<QMMediaPlayRequest>> WNTopicDetailBaseViewController::playRequests(
    const std::vector<std::shared_ptr<Video>>& videos) {
    std::vector<std::shared_ptr<QMMediaPlayRequest>> requests;
    for (const auto& video : videos) requests.push_back(playRequest(*video, true));
    return requests;
}
