#include "Classes/Topic/WNTopicShare.h"

#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/Model/TopicRecord.h"
#include "NetworkService/Model/Video.h"

namespace WNTopicShare {

void configure(WNShareViewController& panel, bool fullScreen, const Video* video, const TopicRecord* topic,
               const std::string& topicTitle) {
    if (fullScreen) {
        panel.parentViewTitle = "节目详情：" + (video ? video->name() : std::string());
        panel.shareInfoType = kVideoShare;
        panel.setShareContentId(video && video->hasVideoId() ? video->videoIdText() : std::string());
    } else {
        panel.parentViewTitle = "专题详情：" + topicTitle;
        panel.shareInfoType = kTopicShare;
        panel.setShareContentId(topic && topic->hasProgramId() ? topic->programIdText() : std::string());
    }
}

}  // namespace WNTopicShare
