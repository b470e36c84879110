#include "engine/core/supernode/WebSocketOutput.h"

#include <algorithm>

namespace core::supernode {

bool WebSocketOutput::Add(const char* data, size_t size) {
    if (!Writing() && QueuedSize() == 0 && buffer_.size() + size < WebSocketFrame::kIoSize) {
        buffer_.append(data, size);
        return true;
    }
    if (QueuedSize() > maxQueued) return false;
    queue_.append(data, size);
    return true;
}

std::string_view WebSocketOutput::BeginWrite() {
    if (Writing()) return {};
    if (buffer_.empty() && QueuedSize() > 0) {
        const size_t take = std::min(QueuedSize(), WebSocketFrame::kIoSize);
        buffer_.assign(queue_, queueOffset_, take);
        queueOffset_ += take;
        // Moved-out bytes are dropped once they are the larger part, so the
        // queue is copied about as often as it is filled.
        if (queueOffset_ == queue_.size()) {
            queue_.clear();
            queueOffset_ = 0;
        } else if (queueOffset_ > queue_.size() / 2) {
            queue_.erase(0, queueOffset_);
            queueOffset_ = 0;
        }
    }
    outstanding_ = buffer_.size();
    return buffer_;
}

void WebSocketOutput::EndWrite(size_t written) {
    outstanding_ = 0;
    buffer_.erase(0, std::min(written, buffer_.size()));
}

void WebSocketOutput::Clear() {
    buffer_.clear();
    queue_.clear();
    queueOffset_ = 0;
    outstanding_ = 0;
}

}  // namespace core::supernode
