#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/supernode/MetaPiece.h"

namespace protocol::cdn {

// Pieces of one segment that a CDN range session fetches with one HTTP
// request: queued per segment, then cut into a run of neighbouring pieces
// that one Range header covers. Offsets and sizes are bytes. A plain value,
// copied from the queue into the session's current range; only the session
// that holds it writes it.
struct RangeRequest {
    // False when a piece of the same type and id is already here.
    bool AddPiece(const core::supernode::MetaPiece& piece);
    // Keeps the first run of neighbouring pieces (by index) and moves the
    // pieces after a gap into rest; sets offset and length of the run. A
    // length of 0 asks for the whole segment file without a Range header.
    void TakeRun(RangeRequest& rest);

    bool active = false;      // a download for this range is running
    int64_t fileOffset = -1;  // the segment's place in a whole file, -1 for playlists
    int64_t rangeStart = -1;  // absolute first byte asked for, -1 without Range
    int64_t segmentId = -1;
    int32_t segmentSize = 0;
    int32_t offset = 0;        // first byte of the run inside the segment
    int32_t length = 0;        // bytes of the run; 0 = the whole segment file
    int32_t receivedSize = 0;  // bytes of pieces handed on or passed over
    int32_t nextPiece = 0;     // index in pieces of the next piece to hand on
    int64_t streamedSize = 0;  // bytes of a piece of unknown size handed on early
    std::string url;           // segment URL, chosen once per queued segment
    // Copies of the requested pieces; completedTime is set when handed on.
    std::vector<core::supernode::MetaPiece> pieces;
};

}  // namespace protocol::cdn
