#include "platform/net/HttpTask.h"

namespace net {

namespace {
std::atomic<uint64_t> nextIdentifier{1};
}

HttpTask::HttpTask(HttpRequest request) : identifier_(nextIdentifier++), request_(std::move(request)) {}

void HttpTask::cancel() {
    if (cancelled_.exchange(true)) return;
    std::function<void()> canceller;
    {
        std::lock_guard lock(mutex_);
        canceller = canceller_;
    }
    if (canceller) canceller();
}

void HttpTask::setCanceller(std::function<void()> canceller) {
    std::lock_guard lock(mutex_);
    canceller_ = std::move(canceller);
}

}  // namespace net
