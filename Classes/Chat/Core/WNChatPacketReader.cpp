#include "Classes/Chat/Core/WNChatPacketReader.h"

#include <algorithm>

void WNChatPacketReader::append(std::string_view chunk) {
    const size_t skipped = std::min(skipRemaining_, chunk.size());
    skipRemaining_ -= skipped;
    skippedBytes_ += skipped;
    chunk.remove_prefix(skipped);
    if (chunk.empty()) return;
    // The taken front is dropped once per chunk, not once per packet.
    buffer_.erase(0, start_);
    start_ = 0;
    buffer_.append(chunk);
}

WNChatPacketReader::Result WNChatPacketReader::take(Limit limit, const Handler& handler) {
    size_t packets = 0, bodyBytes = 0;
    while (pending() >= WNChatPacket::kHeaderSize) {
        if (packets > 0 && (packets >= limit.packets || bodyBytes >= limit.bodyBytes)) return Result::More;
        std::string_view rest = std::string_view(buffer_).substr(start_);
        const WNChatPacketHeader header = WNChatPacket::decodeHeader(rest);
        if (header.bodyLength > WNChatPacket::kMaxBodyLength) {
            reset();
            return Result::BodyTooLong;
        }
        if (header.bodyLength > kMaxKeptBody) {
            ++skippedPackets_;
            skip(WNChatPacket::kHeaderSize + header.bodyLength);
            continue;
        }
        // 24 + at most 16 KiB: no overflow in size_t.
        const size_t total = WNChatPacket::kHeaderSize + header.bodyLength;
        if (rest.size() < total) break;
        start_ += total;
        ++packets;
        bodyBytes += header.bodyLength;
        handler(header, rest.substr(WNChatPacket::kHeaderSize, header.bodyLength));
    }
    return Result::Ok;
}

// Drops what is held of the packet now; the rest is dropped as it arrives.
void WNChatPacketReader::skip(size_t bytes) {
    const size_t held = std::min(bytes, pending());
    start_ += held;
    skippedBytes_ += held;
    skipRemaining_ = bytes - held;
}

void WNChatPacketReader::reset() {
    buffer_.clear();
    start_ = 0;
    skipRemaining_ = 0;
}
