#include "platform/net/BlockingRequests.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>

#include "platform/net/HttpTransferWorker.h"
#include "platform/net/UrlCoding.h"

namespace net {

namespace {

constexpr double kTransferSlackSeconds = 1;

HttpResult failure(long code, const char* description, const std::string& url) {
    HttpResult result;
    result.error = Error::make(kURLErrorDomain, code, description, url);
    return result;
}

// Filled once by the transfer thread; the waiter may have given up by then.
struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<HttpResult> result;

    void set(HttpResult value) {
        std::lock_guard lock(mutex);
        if (!result) result = std::move(value);
        done.notify_all();
    }
    std::optional<HttpResult> waitFor(double seconds) {
        std::unique_lock lock(mutex);
        done.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return result.has_value(); });
        return result;
    }
};

}  // namespace

HttpResult BlockingRequests::send(const HttpRequest& request, const HttpResponseSerializer& serializer) {
    if (!UrlCoding::split(request.url, {"http", "https"}))
        return failure(URLError::BadURL, "unsupported URL", request.url);
    auto task = std::make_shared<HttpTask>(request);
    auto outcome = std::make_shared<Outcome>();
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(task);
    }
    // A cancel that comes before the transfer begins still ends it: the
    // transfer thread checks the task's flag first.
    HttpTransferWorker::shared().start(
        task,
        [outcome, serializer](HttpResponse response, std::optional<Error> error) {
            if (!error) return outcome->set(serializer.serialize(std::move(response)));
            HttpResult failed;
            failed.error = std::move(error);
            failed.response = std::move(response);
            outcome->set(std::move(failed));
        },
        [outcome, url = request.url] { outcome->set(failure(URLError::Cancelled, "cancelled", url)); });
    std::optional<HttpResult> result = outcome->waitFor(request.timeoutInterval + kTransferSlackSeconds);
    remove(task);
    if (result) return std::move(*result);
    task->cancel();
    return failure(URLError::TimedOut, "timed out", request.url);
}

HttpResult BlockingRequests::get(const std::string& url, double timeoutSeconds) {
    HttpRequest request;
    request.url = url;
    request.timeoutInterval = timeoutSeconds;
    return send(request);
}

void BlockingRequests::cancelAll() {
    std::lock_guard lock(mutex_);
    for (const HttpTaskPtr& task : waiting_) task->cancel();
}

void BlockingRequests::remove(const HttpTaskPtr& task) {
    std::lock_guard lock(mutex_);
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), task));
}

}  // namespace net
