#include "Classes/News/WNNewsPlayback.h"

#include "NetworkService/Model/News.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"

namespace {

std::string currentUserId() {
    const auto& user = UserManager::sharedInstance().userInfo();
    return user ? user->userId().value_or("") : "";
}

}  // namespace

std::shared_ptr<QMMediaPlayRequest> WNNewsPlayback::videoNewsRequest(const News& detail) {
    return QMMediaPlayRequest::playRequestWithIdentifier(detail.vid(), QMMediaStreamTypeVOD, detail.name(),
                                                         currentUserId());
}

std::shared_ptr<QMMediaPlayRequest> WNNewsPlayback::inlineRequest(const NewsRichVideo& video, const News& detail) {
    QMMediaStreamType type = video.data_type.value_or("") == "video" ? QMMediaStreamTypeVOD : QMMediaStreamTypeLive;
    return QMMediaPlayRequest::playRequestWithIdentifier(video.data_vid.value_or(""), type, detail.name(),
                                                         currentUserId());
}

bool WNNewsPlayback::isRememberable() const {
    return request && request->type == QMMediaStreamTypeVOD && !request->identifier.empty();
}

void WNNewsPlayback::backupPlayTime(double position) {
    if (isRememberable()) videoTimeDict_[request->identifier] = position;
    request.reset();
}

double WNNewsPlayback::resumePosition(const std::string& vid) const {
    auto found = videoTimeDict_.find(vid);
    return found == videoTimeDict_.end() ? 0 : found->second;
}

void WNNewsPlayback::videoDidPlayToEnd() {
    if (!request || request->type != QMMediaStreamTypeVOD) return;
    if (!request->identifier.empty()) videoTimeDict_[request->identifier] = 0;
    request.reset();
}
