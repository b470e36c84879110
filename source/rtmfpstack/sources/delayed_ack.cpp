#include "delayed_ack.h"

namespace rtmfplib::impl {

bool delayed_ack::want_by(std::int64_t deadline_ns) {
    wanted_ = true;
    deadline_ns_ = deadline_ns;
    if (waiting_ && entry_due_ns_ <= deadline_ns) return false;
    waiting_ = true;
    entry_due_ns_ = deadline_ns;
    return true;
}

delayed_ack::due_result delayed_ack::due(std::int64_t now_ns, std::int32_t& remaining_ms) {
    if (!wanted_) {
        waiting_ = false;
        return due_result::drop;
    }
    const std::int64_t left_ms = (deadline_ns_ - now_ns) / 1000000;
    if (left_ms >= 1) {
        entry_due_ns_ = deadline_ns_;
        remaining_ms = static_cast<std::int32_t>(left_ms);
        return due_result::wait_again;
    }
    waiting_ = false;
    wanted_ = false;
    return due_result::acknowledge;
}

}  // namespace rtmfplib::impl
