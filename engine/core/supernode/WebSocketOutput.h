#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/supernode/WebSocketFrame.h"

namespace core::supernode {

// Outgoing bytes of a websocket endpoint: a send buffer that small frames
// share, and a queue behind it that larger or later bytes wait in. One
// write of at most WebSocketFrame::kIoSize bytes is outstanding at a time;
// bytes leave in the order they were added.
class WebSocketOutput {
public:
    explicit WebSocketOutput(uint64_t maxQueued = WebSocketFrame::kMaxMessageSize) : maxQueued(maxQueued) {}

    // False when the queue already holds more than maxQueued bytes: the
    // bytes are dropped.
    bool Add(const char* data, size_t size);
    bool Add(const std::string& bytes) { return Add(bytes.data(), bytes.size()); }
    // The bytes of the next write, now outstanding; empty when a write is
    // outstanding already or nothing waits.
    std::string_view BeginWrite();
    // The outstanding write ended; written bytes (0 after an error) leave.
    void EndWrite(size_t written);
    bool Writing() const { return outstanding_ > 0; }
    bool Empty() const { return buffer_.empty() && QueuedSize() == 0; }
    size_t QueuedSize() const { return queue_.size() - queueOffset_; }
    void Clear();

    uint64_t maxQueued;

private:
    std::string buffer_;
    std::string queue_;
    size_t queueOffset_ = 0;  // bytes at the front of queue_ already moved out
    size_t outstanding_ = 0;
};

}  // namespace core::supernode
