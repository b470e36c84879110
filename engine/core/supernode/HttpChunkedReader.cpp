/*
 * Splits a chunked body into units with a state machine: part_ picks the reader for each call and
 * stays put when bytes are missing or wrong. A size line sets dataLeft_, data runs count it down
 * to zero, and the line end leads back to the next size line. The caller drops the consumed bytes
 * between calls: "5\r\nhello\r\n0\r\n" received whole takes four, consuming 3, 5, 2 and 3 bytes.
 */
#include "engine/core/supernode/HttpChunkedReader.h"

#include <algorithm>

#include "engine/core/supernode/HttpChunkHead.h"

namespace core::supernode {

namespace {

HttpChunkedReader::Step Failed(HttpChunkedReader::Status status) {
    HttpChunkedReader::Step step;
    step.status = status;
    return step;
}

HttpChunkedReader::Step Taken(size_t consumed, bool chunkEnded) {
    HttpChunkedReader::Step step;
    step.status = HttpChunkedReader::Status::kTaken;
    step.consumed = consumed;
    step.chunkEnded = chunkEnded;
    return step;
}

}  // namespace

HttpChunkedReader::Step HttpChunkedReader::Read(std::string_view received, int64_t room) {
    // ReadDataEnd reads received[0] unchecked and relies on this.
    if (received.empty()) return Step();
    switch (part_) {
        case Part::kSizeLine: return ReadSizeLine(received, room);
        case Part::kData: return ReadData(received);
        case Part::kDataEnd: return ReadDataEnd(received);
        case Part::kDone: break;
    }
    return Step();
}

HttpChunkedReader::Step HttpChunkedReader::ReadSizeLine(std::string_view received, int64_t room) {
    HttpChunkHead head;
    // A negative room counts as zero, which only the last chunk fits.
    const HttpChunkHead::Status status = head.Take(received, std::max<int64_t>(room, 0));
    if (status == HttpChunkHead::Status::kIncomplete) return Step();
    // Take leaves line empty when it gives up on an overlong line, so the received bytes are shown
    // instead.
    shownLine_ = HttpChunkHead::Shown(head.line.empty() ? received : head.line);
    announced_ = head.size;
    // A size past the room is refused before its data is waited for.
    if (status == HttpChunkHead::Status::kTooLarge) return Failed(Status::kTooLarge);
    if (status == HttpChunkHead::Status::kInvalid) return Failed(Status::kInvalid);
    dataLeft_ = head.size;
    part_ = head.size == 0 ? Part::kDone : Part::kData;
    return Taken(head.lineLength, part_ == Part::kDone);
}

HttpChunkedReader::Step HttpChunkedReader::ReadData(std::string_view received) {
    const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(received.size()), dataLeft_));
    dataLeft_ -= static_cast<int64_t>(take);
    if (dataLeft_ == 0) part_ = Part::kDataEnd;
    Step step = Taken(take, false);
    step.data = received.substr(0, take);
    return step;
}

// CR LF, or a bare LF as heads may end their lines.
HttpChunkedReader::Step HttpChunkedReader::ReadDataEnd(std::string_view received) {
    size_t length = 0;
    if (received[0] == '\n') {
        length = 1;
    } else if (received[0] != '\r') {
        return Failed(Status::kInvalid);
    } else if (received.size() < 2) {
        // A lone CR is not consumed: the next call must bring it again with the byte after it.
        return Step();
    } else if (received[1] != '\n') {
        return Failed(Status::kInvalid);
    } else {
        length = 2;
    }
    part_ = Part::kSizeLine;
    return Taken(length, true);
}

}  // namespace core::supernode
