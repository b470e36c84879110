#include "engine/protocol/cdn/RangeRequest.h"

#include <algorithm>

namespace protocol::cdn {

using core::supernode::MetaPiece;

bool RangeRequest::AddPiece(const MetaPiece& piece) {
    for (const MetaPiece& held : pieces) {
        if (held.type == piece.type && held.id == piece.id) return false;
    }
    pieces.push_back(piece);
    return true;
}

void RangeRequest::TakeRun(RangeRequest& rest) {
    std::stable_sort(pieces.begin(), pieces.end(), MetaPiece::LessByOffset);
    offset = 0;
    length = 0;
    if (segmentSize <= 0) return;
    // A piece of unknown size cannot be cut out of a range: the whole segment
    // file is fetched and every piece stays with it.
    const bool unknownSize =
        std::any_of(pieces.begin(), pieces.end(), [](const MetaPiece& piece) { return piece.size <= 0; });
    if (unknownSize) return;
    std::vector<MetaPiece> run;
    for (const MetaPiece& piece : pieces) {
        if (piece.completedTime > 0) continue;
        if (run.empty()) {
            offset = piece.offset;
            length = piece.size;
            run.push_back(piece);
        } else if (piece.index == run.back().index + 1) {
            length += piece.size;
            run.push_back(piece);
        } else {
            rest.pieces.push_back(piece);
        }
    }
    pieces = std::move(run);
    if (length >= segmentSize && fileOffset < 0) length = 0;
}

}  // namespace protocol::cdn
