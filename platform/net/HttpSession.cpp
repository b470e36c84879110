#include "platform/net/HttpSession.h"

#include <atomic>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/HttpTransferWorker.h"

namespace net {

// The session's tasks that have not completed, so they can be cancelled together.
struct HttpSession::Tasks {
    std::mutex mutex;
    std::vector<std::weak_ptr<HttpTask>> running;

    void add(const HttpTaskPtr& task) {
        std::lock_guard lock(mutex);
        running.push_back(task);
    }
    void remove(const HttpTask* task) {
        std::lock_guard lock(mutex);
        running.erase(std::remove_if(running.begin(), running.end(),
                                     [task](const auto& weak) {
                                         auto strong = weak.lock();
                                         return !strong || strong.get() == task;
                                     }),
                      running.end());
    }
    std::vector<HttpTaskPtr> snapshot() {
        std::lock_guard lock(mutex);
        std::vector<HttpTaskPtr> tasks;
        for (const auto& weak : running) {
            if (auto task = weak.lock()) tasks.push_back(task);
        }
        return tasks;
    }
};

namespace {

std::atomic<size_t> gTasksInFlight{0};

HttpResult cancelledResult(const std::string& url) {
    HttpResult result;
    result.error = Error::make(kURLErrorDomain, URLError::Cancelled, "cancelled", url);
    return result;
}

// The base URL's path is a folder: "http://h/api" + "x" is "http://h/api/x".
std::string folderBase(const std::string& base) {
    if (base.empty() || base.back() == '/') return base;
    return base + "/";
}

}  // namespace

HttpSession::HttpSession(std::string baseUrl)
    : baseUrl_(std::move(baseUrl)), completionQueue_(mainQueue()), tasks_(std::make_shared<Tasks>()) {}

HttpSession::~HttpSession() = default;

HttpSession::Queue HttpSession::mainQueue() {
    return [](std::function<void()> work) { foundation::RunLoop::main().post(std::move(work)); };
}

HttpTaskPtr HttpSession::GET(const std::string& path, const HttpParameters& parameters, Completion completion) {
    return dataTask("GET", path, parameters, std::move(completion));
}

HttpTaskPtr HttpSession::POST(const std::string& path, const HttpParameters& parameters, Completion completion) {
    return dataTask("POST", path, parameters, std::move(completion));
}

HttpTaskPtr HttpSession::dataTask(const std::string& method, const std::string& path, const HttpParameters& parameters,
                                  Completion completion) {
    std::string url = UrlCoding::resolve(folderBase(baseUrl_), path);
    Error error;
    auto request = requestSerializer_.request(method, url, parameters, &error);
    if (!request) {
        HttpResult result;
        result.error = error;
        completionQueue_([completion, result] {
            if (completion) completion(nullptr, result);
        });
        return nullptr;
    }
    return dataTask(std::move(*request), std::move(completion));
}

HttpTaskPtr HttpSession::dataTask(HttpRequest request, Completion completion) {
    if (modifier_) modifier_(request);
    if (!UrlCoding::split(request.url, {"http", "https"})) {
        HttpResult result;
        result.error = Error::make(kURLErrorDomain, URLError::BadURL, "unsupported URL", request.url);
        completionQueue_([completion, result] {
            if (completion) completion(nullptr, result);
        });
        return nullptr;
    }
    auto task = std::make_shared<HttpTask>(std::move(request));
    tasks_->add(task);
    ++gTasksInFlight;
    std::weak_ptr<Tasks> tasks = tasks_;
    Queue queue = completionQueue_;
    // Hands the outcome to the completion once; a cancel that came in the
    // meantime turns any answer into the cancellation.
    auto deliver = [task, completion, tasks](HttpResult result) {
        if (!task->claimDelivery()) return;
        if (task->isCancelled()) result = cancelledResult(task->currentRequest().url);
        if (auto registry = tasks.lock()) registry->remove(task.get());
        if (completion) completion(task, result);
        --gTasksInFlight;
    };
    HttpResponseSerializer serializer = responseSerializer_;
    HttpTransferWorker::shared().start(
        task,
        [queue, deliver, serializer](HttpResponse response, std::optional<Error> error) {
            HttpResult result;
            if (error) {
                result.error = std::move(error);
                result.response = std::move(response);
            } else {
                result = serializer.serialize(std::move(response));
            }
            queue([deliver, result = std::move(result)] { deliver(result); });
        },
        [queue, deliver, url = task->currentRequest().url] {
            queue([deliver, url] { deliver(cancelledResult(url)); });
        });
    return task;
}

size_t HttpSession::tasksInFlight() { return gTasksInFlight.load(); }

void HttpSession::cancelAllTasks() {
    for (const auto& task : tasks_->snapshot()) task->cancel();
}

HttpResult HttpSession::sendSynchronousRequest(const HttpRequest& request, const HttpResponseSerializer& serializer) {
    if (!UrlCoding::split(request.url, {"http", "https"})) {
        HttpResult result;
        result.error = Error::make(kURLErrorDomain, URLError::BadURL, "unsupported URL", request.url);
        return result;
    }
    CurlTransfer transfer(request);
    CURLcode code = transfer.perform();
    if (auto error = transfer.errorFor(code)) {
        HttpResult result;
        result.error = std::move(error);
        result.response = transfer.takeResponse();
        return result;
    }
    return serializer.serialize(transfer.takeResponse());
}

HttpResult HttpSession::syncGET(const std::string& url, double timeoutSeconds) {
    HttpRequest request;
    request.url = url;
    request.timeoutInterval = timeoutSeconds;
    return sendSynchronousRequest(request);
}

}  // namespace net
