// Replies of the comment service come from the network: any bytes must give
// comment and topic records (or none) and a status, without crashing or
// reading out of bounds, and every text the records keep stays valid for
// the views (relative times, UTF-16 measures).
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentText.h"
#include "platform/sdk/CommentClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    sdk::CommentClient::statusOfReply(200, bytes);
    WNCommentModel::commentCreateTime(bytes);
    WNCommentText::prefixFitting(bytes, WNCommentText::kMaxUnits);
    WNCommentText::trimmingCharacters(bytes, "¥%+%&+");
    auto reply = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (reply.is_discarded()) return 0;
    WNCommentTopic::commentTopicWithDict(reply);
    if (reply.is_object() && reply.contains("comments") && reply["comments"].is_array()) {
        for (const auto& item : reply["comments"]) {
            auto model = WNCommentModel::commentModelWithDictionary(item);
            WNCommentText::utf16Length(model->comment().content);
        }
    } else {
        WNCommentModel::commentModelWithDictionary(reply);
    }
    return 0;
}
