#pragma once
#include <cstdint>

#include "EventRequest.pb.h"
#include "veltra_tracker_ios/src/RequestMsg.h"

namespace veltra {

struct Event;

// The report of one event; the record is read, not changed.
class EventMsg : public RequestMsg<msg::EventRequest> {
public:
    EventMsg(const Event& record, int32_t ext, int32_t priority);
    // A report read back from the offline cache.
    EventMsg(const msg::EventRequest& request, int32_t ext, int32_t priority);

    // An event always has something to say.
    bool hasContent() const { return true; }

private:
    void buildMessage(const Event& record);
};

}  // namespace veltra
