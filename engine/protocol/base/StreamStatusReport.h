#pragma once
#include <cstdint>

namespace protocol::base {

// What a P2P peer tells a real-time stream channel about itself: the
// sub-stream it uploads and whether it has a slot free, or its interest in
// the sub-stream this device uploads.
class StreamStatusReport {
public:
    enum Status : uint32_t {
        kAvailable = 0,   // uploads subStream and has a slot free
        kPending = 1,     // uploads subStream, no slot free
        kRequesting = 2,  // asks for our upload sub-stream
        kGivenUp = 3,     // no longer wants our upload sub-stream
        kThumb = 4,
    };

    uint32_t status = 0;
    uint32_t subStream = 0;
    uint32_t timestamp = 0;  // ms of the stream
};

}  // namespace protocol::base
