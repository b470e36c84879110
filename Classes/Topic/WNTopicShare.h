#pragma once
#include <string>

class TopicRecord;
class Video;
class WNShareViewController;

// What the topic pages give the share panel: from the full-screen player
// the video that plays, otherwise the topic. A missing id shares nothing
// of its own (an empty content id).
namespace WNTopicShare {

constexpr long kVideoShare = 2;
constexpr long kTopicShare = 6;

// topicTitle: the name the page shows for the topic.
void configure(WNShareViewController& panel, bool fullScreen, const Video* video, const TopicRecord* topic,
               const std::string& topicTitle);

}  // namespace WNTopicShare
