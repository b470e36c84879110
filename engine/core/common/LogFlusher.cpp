#include "engine/core/common/LogFlusher.h"
#include "platform/foundation/ThreadName.h"

#include <chrono>

namespace core::common {

LogFlusher::LogFlusher(uint32_t periodMilliseconds, std::function<void()> flush)
    : period_(periodMilliseconds), flush_(std::move(flush)), thread_([this] { Run(); }) {}

LogFlusher::~LogFlusher() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LogFlusher::Run() {
    foundation::nameCurrentThread("rvn-log");
    std::unique_lock guard(mutex_);
    while (!stopping_) {
        wake_.wait_for(guard, std::chrono::milliseconds(period_), [this] { return stopping_; });
        guard.unlock();
        flush_();
        guard.lock();
    }
}

}  // namespace core::common
