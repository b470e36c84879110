#pragma once
#include <cstdint>

#include "PlayRequest.pb.h"
#include "veltra_tracker_ios/src/RequestMsg.h"

namespace veltra {

struct VideoPlay;

// The report of one video play. Each report carries what the record got
// since the previous one, and the record forgets it.
class VideoPlayMsg : public RequestMsg<msg::PlayRequest> {
public:
    VideoPlayMsg(VideoPlay& record, int32_t ext, int32_t priority);
    // A report read back from the offline cache.
    VideoPlayMsg(const msg::PlayRequest& request, int32_t ext, int32_t priority);

    // False when the record had nothing new: such a report is not sent.
    bool hasContent() const { return content_; }

private:
    bool buildMessage(VideoPlay& record);

    bool content_ = true;
};

}  // namespace veltra
