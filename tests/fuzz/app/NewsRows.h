#pragma once
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/AlbumInfo.h"
#include "NetworkService/Model/News.h"
#include "tests/fuzz/app/ModelReplies.h"

namespace fuzzsupport {

// A news interface reply (the first byte picks the request kind among
// kinds, the rest is the reply): its News rows, and everything the list
// cells, the detail pages and the album pages read from them.
template <size_t N>
void ReadNewsReply(const char* run, const unsigned (&kinds)[N], const uint8_t* data, size_t size) {
    const auto input = ModelReplies::pick(run, data, size);
    if (!input) return;
    auto request = WNRequest::createRequestWithDelegate<WNNewsAPI>(nullptr);
    request->setRequestType(kinds[input->choice % N]);
    request->setNewsId("5001");
    request->configMenuKey();
    ModelReplies::deliver(*request, input->reply);
    for (const auto& row : request->news()) {
        Read(row->name(), row->content(), row->createTime(), row->source(), row->vid(), row->commentId(),
             row->newsType(), row->duration(), row->imageUrl(), row->images(), row->hasImages(), row->menuId());
        for (const auto& picture : row->albumImages())
            Read(picture->image(), picture->name(), picture->desc(), picture->order());
    }
    ModelReplies::settle();
}

}  // namespace fuzzsupport
