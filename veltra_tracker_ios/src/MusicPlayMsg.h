#pragma once
#include <cstdint>

#include "MusicPlayRequest.pb.h"
#include "veltra_tracker_ios/src/RequestMsg.h"

namespace veltra {

struct MusicPlay;

// The report of one music play. Each report carries what the record got
// since the previous one, and the record forgets it.
class MusicPlayMsg : public RequestMsg<msg::MusicPlayRequest> {
public:
    MusicPlayMsg(MusicPlay& record, int32_t ext, int32_t priority);
    // A report read back from the offline cache.
    MusicPlayMsg(const msg::MusicPlayRequest& request, int32_t ext, int32_t priority);

    // False when the record had nothing new: such a report is not sent.
    bool hasContent() const { return content_; }

private:
    bool buildMessage(MusicPlay& record);

    bool content_ = true;
};

}  // namespace veltra
