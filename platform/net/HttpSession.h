#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpRequestSerializer.h"
#include "platform/net/HttpResponseSerializer.h"
#include "platform/net/HttpResult.h"
#include "platform/net/HttpTask.h"

namespace net {

// The HTTP session client. Requests are built by its request serializer,
// passed through its request modifier (the one place where every request
// gets the common headers), sent on the shared transfer thread, checked and
// parsed by its response serializer, and completed on its completion queue
// (the main run loop unless the caller names another).
class HttpSession {
public:
    // The completion gets the task (null when the request could not be built).
    using Completion = std::function<void(const HttpTaskPtr& task, const HttpResult& result)>;
    using RequestModifier = std::function<void(HttpRequest& request)>;
    // Runs a piece of work on some thread or loop.
    using Queue = std::function<void(std::function<void()> work)>;

    explicit HttpSession(std::string baseUrl = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    const std::string& baseUrl() const { return baseUrl_; }
    HttpRequestSerializer& requestSerializer() { return requestSerializer_; }
    HttpResponseSerializer& responseSerializer() { return responseSerializer_; }
    void setResponseSerializer(HttpResponseSerializer serializer) { responseSerializer_ = std::move(serializer); }
    void setRequestModifier(RequestModifier modifier) { modifier_ = std::move(modifier); }
    void setCompletionQueue(Queue queue) { completionQueue_ = std::move(queue); }

    // path is resolved against the base URL; parameters go to the query.
    HttpTaskPtr GET(const std::string& path, const HttpParameters& parameters, Completion completion);
    // parameters form the body, encoded as the request serializer says.
    HttpTaskPtr POST(const std::string& path, const HttpParameters& parameters, Completion completion);
    HttpTaskPtr dataTask(const std::string& method, const std::string& path, const HttpParameters& parameters,
                         Completion completion);
    // Sends a request built by the caller (URL used as it is); the modifier still runs.
    HttpTaskPtr dataTask(HttpRequest request, Completion completion);

    // Cancels every task of this session that has not completed.
    void cancelAllTasks();
    // Tasks of every session whose completion has not run yet (a tool waits
    // for the screen to settle on it).
    static size_t tasksInFlight();

    // Blocks the calling thread until the answer or the time-out; never call
    // it on a thread the answer depends on.
    static HttpResult sendSynchronousRequest(const HttpRequest& request,
                                             const HttpResponseSerializer& serializer = HttpResponseSerializer::data());
    static HttpResult syncGET(const std::string& url, double timeoutSeconds);

    // Posts to the main run loop.
    static Queue mainQueue();

private:
    struct Tasks;
    std::string baseUrl_;
    HttpRequestSerializer requestSerializer_;
    HttpResponseSerializer responseSerializer_ = HttpResponseSerializer::json();
    RequestModifier modifier_;
    Queue completionQueue_;
    std::shared_ptr<Tasks> tasks_;
};

}  // namespace net
