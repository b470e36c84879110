#include "Classes/Chat/Core/WNChatPacketReader.h"

WNChatPacketReader::Result WNChatPacketReader::append(std::string_view chunk, const Handler& handler) {
    buffer_.append(chunk);
    Result result = Result::Ok;
    while (buffer_.size() - start_ >= WNChatPacket::kHeaderSize) {
        std::string_view rest = std::string_view(buffer_).substr(start_);
        WNChatPacketHeader header = WNChatPacket::decodeHeader(rest);
        if (header.bodyLength > WNChatPacket::kMaxBodyLength) {
            result = Result::BodyTooLong;
            break;
        }
        // 24 + at most 1 MiB: no overflow in size_t.
        size_t total = WNChatPacket::kHeaderSize + header.bodyLength;
        if (rest.size() < total) break;
        start_ += total;
        handler(header, rest.substr(WNChatPacket::kHeaderSize, header.bodyLength));
    }
    if (result == Result::BodyTooLong) {
        reset();
        return result;
    }
    buffer_.erase(0, start_);
    start_ = 0;
    return result;
}

void WNChatPacketReader::reset() {
    buffer_.clear();
    start_ = 0;
}
