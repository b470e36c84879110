#include "engine/core/supernode/WebSocketMessageReader.h"

namespace core::supernode {

int64_t WebSocketMessageReader::ReadFrame(char* data, size_t size, const MessageHandler& onMessage) {
    WebSocketFrame::Header header;
    const auto status = WebSocketFrame::Decode(reinterpret_cast<const uint8_t*>(data), size, maxMessageSize, header);
    if (status == WebSocketFrame::Status::kTooLong) {
        error_ = Error::kFrameTooLong;
        errorLength_ = header.payloadSize;
        return -1;
    }
    // Both terms are at most the limit here, so the sum cannot overflow.
    if (header.headerSize > 0 && size >= header.headerSize && header.payloadSize + partial_.size() > maxMessageSize) {
        error_ = Error::kMessageTooLong;
        errorLength_ = header.payloadSize + partial_.size();
        return -1;
    }
    if (status == WebSocketFrame::Status::kNeedMore) return 0;

    char* payload = data + header.headerSize;
    const size_t payloadSize = static_cast<size_t>(header.payloadSize);
    WebSocketFrame::Unmask(header, payload);
    switch (header.opcode) {
        case WebSocketFrame::kOpContinuation:
        case WebSocketFrame::kOpText:
        case WebSocketFrame::kOpBinary:
            if (!header.final) {
                if (++fragments_ > kMaxFragments) {
                    error_ = Error::kTooManyFragments;
                    errorLength_ = fragments_;
                    return -1;
                }
                partial_.append(payload, payloadSize);
            } else if (fragments_ > 0) {
                fragments_ = 0;
                partial_.append(payload, payloadSize);
                // Moved out first: the handler may reset or drop this reader.
                const std::string message = std::move(partial_);
                partial_.clear();
                onMessage(message.data(), message.size());
            } else {
                onMessage(payload, payloadSize);
            }
            break;
        case WebSocketFrame::kOpClose: error_ = Error::kClosed; return -1;
        default: break;
    }
    return static_cast<int64_t>(header.FrameSize());
}

void WebSocketMessageReader::Reset() {
    partial_.clear();
    fragments_ = 0;
    error_ = Error::kNone;
    errorLength_ = 0;
}

}  // namespace core::supernode
