#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace protocol::base {

// The one piece message between a channel and any of its sessions: pieces
// the sender holds (ranges), asks for (requests) and delivers (responses).
// Each transport maps it onto its own wire form. A receiver handles ranges
// first, then requests, then responses. Short-lived, passed by reference.
class Message {
public:
    // A run of consecutive piece ids the sender holds.
    struct Range {
        int32_t pieceType = 0;  // 0 TN, 1 PN: selects the id space
        int32_t count = 0;
        int64_t start = 0;
    };

    struct Request {
        bool urgent = false;     // set on requests to stable (CDN) peers
        int64_t segmentId = -1;  // -1: the receiver finds it by piece type and id
        // -1 is the channel's clean request: a CDN session drops all its
        // pending requests and ignores the rest of the message.
        int64_t pieceId = 0;
        int32_t pieceType = 0;
        uint32_t checksum = 0;  // expected checksum from the meta
    };

    struct Response {
        int64_t segmentId = -1;  // -1 when not known
        // -1 without data hands back a request the session did not take;
        // another id without data reports a piece that failed.
        int64_t pieceId = 0;
        int32_t pieceType = 0;
        int32_t pieceKey = 0;
        std::string data;
        // At or above 0: data is the next bytes of a piece of unknown size
        // still arriving, starting at this offset in the piece, which will
        // be partialTotal bytes long. The whole piece follows at its end.
        int64_t partialOffset = -1;
        int64_t partialTotal = 0;
    };

    Message() = default;
    virtual ~Message() = default;
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;

    uint32_t type = 0;  // not interpreted by the transports
    std::vector<Range> ranges;
    std::vector<Request> requests;
    std::vector<Response> responses;
};

}  // namespace protocol::base
