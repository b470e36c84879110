#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/Url.h"
#include "engine/protocol/base/Timer.h"
#include "engine/protocol/cdn/RangeRequest.h"
#include "engine/protocol/cdn/Session.h"

namespace protocol::cdn {

// The tests' way into a CDN session: the request in flight (to answer it
// with a reply of their own), its ranges, its timer and the speed figures, to
// arrange a case without a node.
struct SessionTestAccess {
    explicit SessionTestAccess(Session& session)
        : download(session.download_),
          timer(session.timer_),
          currentRange(session.currentRange_),
          pendingRanges(session.pendingRanges_),
          segmentHost(session.segmentHost_),
          metaTryCount(session.metaTryCount_),
          rangeTimeout(session.rangeTimeout_),
          receiveSpeed(session.receiveSpeed_),
          rangeStartTime(session.rangeStartTime_),
          rangeReceivedBytes(session.rangeReceivedBytes_) {}

    std::shared_ptr<core::supernode::HttpDownloader>& download;
    base::Timer& timer;
    RangeRequest& currentRange;
    std::map<int64_t, RangeRequest>& pendingRanges;
    core::supernode::Url& segmentHost;
    int32_t& metaTryCount;
    int32_t& rangeTimeout;  // ms
    int64_t& receiveSpeed;
    int64_t& rangeStartTime;
    int64_t& rangeReceivedBytes;
};

inline SessionTestAccess Edit(Session& session) { return SessionTestAccess(session); }

}  // namespace protocol::cdn
