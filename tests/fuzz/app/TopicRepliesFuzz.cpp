// Replies of the topic list, a topic's detail and a topic's videos come from
// the network: any bytes must give rows (or none) that the topic pages can
// read, without crashing or reading out of bounds. The first byte picks the
// request, the rest is the reply.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNTopicAPI.h"
#include "NetworkService/API/WNVideoAPI.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "tests/fuzz/app/ModelReplies.h"

using fuzzsupport::ModelReplies;
using fuzzsupport::Read;

namespace {

void readVideo(const Video& video) { Read(video.imageUrl(), video.thumbnailUrl()); }

void readTopic(const TopicRecord& topic) {
    Read(topic.imageUrl(), topic.programIdText());
    for (const auto& video : topic.videos()) readVideo(*video);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = ModelReplies::pick("topic", data, size);
    if (!input) return 0;
    const nlohmann::json& reply = input->reply;
    switch (input->choice % 3) {
        case 0: {
            auto list = WNRequest::createRequestWithDelegate<WNTopicAPI>(nullptr);
            ModelReplies::deliver(*list, reply);
            for (const auto& topic : list->topics()) {
                readTopic(*topic);
                Read(topic->name(), topic->pictureUrl());
            }
            break;
        }
        case 1: {
            auto detail = WNRequest::createRequestWithDelegate<WNTopicAPI>(nullptr);
            detail->setTopicId("7");
            ModelReplies::deliver(*detail, reply);
            for (const auto& topic : detail->details()) readTopic(*topic);
            break;
        }
        default: {
            auto videos = WNRequest::createRequestWithDelegate<WNVideoAPI>(nullptr);
            videos->setProgramId("7");
            ModelReplies::deliver(*videos, reply);
            for (const auto& video : videos->videos()) readVideo(*video);
            break;
        }
    }
    ModelReplies::settle();
    return 0;
}
