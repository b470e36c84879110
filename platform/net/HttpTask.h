#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/net/HttpRequest.h"

namespace net {

// One request in flight. Its completion runs exactly once: with the answer,
// or with a -999 error when cancel() came first. A cancel that arrives after
// the transfer ended but before the completion ran still wins, so a
// cancelled task never reports its reply.
class HttpTask {
public:
    explicit HttpTask(HttpRequest request);

    uint64_t taskIdentifier() const { return identifier_; }
    // The request as it was sent (after the session's modifier ran).
    const HttpRequest& currentRequest() const { return request_; }

    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    // True once the completion has been handed the outcome.
    bool isFinished() const { return delivered_.load(); }

    // For the transfer engine: what cancel() must do to stop the transfer.
    void setCanceller(std::function<void()> canceller);
    // For the transfer engine: true for the one caller that may deliver.
    bool claimDelivery() { return !delivered_.exchange(true); }

private:
    const uint64_t identifier_;
    const HttpRequest request_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> delivered_{false};
    std::mutex mutex_;
    std::function<void()> canceller_;
};

using HttpTaskPtr = std::shared_ptr<HttpTask>;

}  // namespace net
