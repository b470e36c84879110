#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Classes/Chat/Core/WNChatPacket.h"

// Cuts the chat stream into packets. Bytes are appended as they arrive and
// complete packets are taken in order, a bounded number at a time, so a
// flood never holds the main loop for long. A body longer than any chat
// line (kMaxKeptBody) is skipped as its bytes arrive, never held; a body
// longer than kMaxBodyLength means the stream cannot be trusted.
class WNChatPacketReader {
public:
    using Handler = std::function<void(const WNChatPacketHeader& header, std::string_view body)>;
    enum class Result {
        // Every complete packet was taken.
        Ok,
        // The limit was reached with complete packets left.
        More,
        // A header announced more than kMaxBodyLength; the reader keeps nothing.
        BodyTooLong,
    };
    // How much one take() may hand out: packets, and body bytes (at least
    // one packet is always taken).
    struct Limit {
        size_t packets;
        size_t bodyBytes;
    };
    // A pushed line is a few hundred bytes with its author; 16 KiB leaves
    // room for any real one and keeps a line's parse and layout short.
    static constexpr uint32_t kMaxKeptBody = 16 * 1024;

    void append(std::string_view chunk);
    Result take(Limit limit, const Handler& handler);
    // Forgets whatever part of a packet is held (a new connection starts clean).
    void reset();
    // Bytes held that have not been taken yet.
    size_t pending() const { return buffer_.size() - start_; }
    // Packets whose bodies were skipped, and the bytes dropped with them
    // (headers included), since the reader was made.
    size_t skippedPackets() const { return skippedPackets_; }
    size_t skippedBytes() const { return skippedBytes_; }

private:
    void skip(size_t bytes);

    std::string buffer_;
    size_t start_ = 0;
    // Body bytes still to come of a packet being skipped.
    size_t skipRemaining_ = 0;
    size_t skippedPackets_ = 0;
    size_t skippedBytes_ = 0;
};
