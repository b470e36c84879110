#include "Classes/Topic/WNTopicShare.h"

#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/Model/TopicRecord.h"
#include "NetworkService/Model/Video.h"

namespace WNTopicShare {

void configure(WNShareViewController& panel, bool fullScreen, const Video* video, const TopicRecord* topic,
               const std::string& topicTitle) {
    if (fullScreen) {
        panel.setParentViewTitle("节目详情：" + (video ? video->name() : std::string()));
        panel.setShareInfoType(kVideoShare);
        panel.setShareContentId(video && video->hasVideoId() ? video->videoIdText() : std::string());
    } else {
        panel.setParentViewTitle("专题详情：" + topicTitle);
        panel.setShareInfoType(kTopicShare);
        panel.setShareContentId(topic && topic->hasProgramId() ? topic->programIdText() : std::string());
    }
}

}  // namespace WNTopicShare
