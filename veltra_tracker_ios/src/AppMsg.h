#pragma once
#include <cstdint>

#include "AppRequest.pb.h"
#include "veltra_tracker_ios/src/RequestMsg.h"
#include "veltra_tracker_ios/src/records/App.h"

namespace veltra {

// The report of an application run: what changed since the last report
// (user, store, steps) and the pending properties. Building it empties what
// it takes from the run.
class AppMsg : public RequestMsg<msg::AppRequest> {
public:
    AppMsg(App& record, int32_t ext, int32_t priority);
    // A request read back from the offline cache.
    AppMsg(const msg::AppRequest& request, int32_t ext, int32_t priority);

    // False when the run had nothing to report; such a message is not sent.
    bool hasContent() const { return hasContent_; }

private:
    bool hasContent_ = false;
};

}  // namespace veltra
