#pragma once
// Internal to platform/net.
#include <functional>
#include <memory>

#include "platform/net/HttpResponse.h"
#include "platform/net/HttpTask.h"
#include "platform/net/NetError.h"

namespace net {

// The one thread that runs every asynchronous HTTP transfer of the process,
// all on a single libcurl multi handle.
class HttpTransferWorker {
public:
    // Called on the worker thread when a transfer ends; error is set on
    // failure. Not called for a transfer that was cancelled.
    using Finished = std::function<void(HttpResponse response, std::optional<Error> error)>;

    static HttpTransferWorker& shared();

    // Starts the task's transfer; cancelling the task removes it.
    void start(const HttpTaskPtr& task, Finished finished, std::function<void()> cancelled);

    ~HttpTransferWorker();

private:
    HttpTransferWorker();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
