#pragma once
#include <cstdint>

#include "WidgetRequest.pb.h"
#include "veltra_tracker_ios/src/RequestMsg.h"

namespace veltra {

struct Widget;

// The report of one widget; the record is read, not changed.
class WidgetMsg : public RequestMsg<msg::WidgetRequest> {
public:
    WidgetMsg(const Widget& record, int32_t ext, int32_t priority);
    // A report read back from the offline cache.
    WidgetMsg(const msg::WidgetRequest& request, int32_t ext, int32_t priority);

    // A widget always has something to say.
    bool hasContent() const { return true; }

private:
    void buildMessage(const Widget& record);
};

}  // namespace veltra
