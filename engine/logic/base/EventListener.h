#pragma once
#include <cstdint>

namespace logic::base {

class Channel;

// Whoever opened a channel (the local HTTP server) hears here when the
// channel's reply (segmentId -1) or a piece of segment data is ready.
// Engine thread only.
class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void OnPieceDataComplete(Channel* channel, int64_t segmentId, int64_t pieceIndex) = 0;
    // The first arrived bytes of a segment of unknown piece sizes, still
    // arriving, are now held in its block.
    virtual void OnSegmentBytesArrived(Channel* channel, int64_t segmentId, int64_t arrived) {}
};

}  // namespace logic::base
