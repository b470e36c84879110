#pragma once
#include <array>
#include <cstddef>
#include <string>

#include "engine/core/supernode/WebSocketFrame.h"

namespace core::supernode {

// Received bytes of a websocket endpoint: the buffer one receive fills, and
// the bytes kept from earlier receives that did not yet form a whole unit
// (a handshake head or one frame). Units are consumed from the front; the
// fresh bytes are copied only when a unit spans receives.
class WebSocketInput {
public:
    char* ReceiveBuffer() { return buffer_.data(); }
    static constexpr size_t ReceiveSize() { return WebSocketFrame::kIoSize; }

    void Received(size_t bytes) {
        offset_ = 0;
        count_ = bytes;
    }
    bool Empty() const { return count_ == 0 && kept_.empty(); }
    size_t Size() const { return count_ + kept_.size(); }

    // The bytes waiting, oldest first, writable so that frames can be
    // unmasked in place.
    char* Data() {
        Join();
        return kept_.empty() ? buffer_.data() + offset_ : kept_.data();
    }
    size_t DataSize() {
        Join();
        return kept_.empty() ? count_ : kept_.size();
    }
    // A whole unit of this many bytes was used.
    void Consume(size_t bytes) {
        if (!kept_.empty()) {
            kept_.erase(0, bytes);
            return;
        }
        offset_ += bytes;
        count_ -= bytes;
    }
    // The waiting bytes form no whole unit yet: keep them for the next
    // receive.
    void Keep() { Join(true); }
    void Clear() {
        kept_.clear();
        offset_ = count_ = 0;
    }

private:
    void Join(bool always = false) {
        if (count_ == 0 || (kept_.empty() && !always)) return;
        kept_.append(buffer_.data() + offset_, count_);
        offset_ = count_ = 0;
    }

    std::array<char, WebSocketFrame::kIoSize> buffer_{};
    size_t offset_ = 0;
    size_t count_ = 0;
    std::string kept_;
};

}  // namespace core::supernode
