#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponseSerializer.h"
#include "platform/net/HttpResult.h"
#include "platform/net/HttpTask.h"

namespace net {

// Blocking requests that another thread can end early. Each waits on its
// caller's thread while the shared transfer thread runs it, so cancelAll()
// from any thread ends every wait at once with a cancellation (-999). Like
// HttpSession::sendSynchronousRequest, whose answers they give, they belong
// to the thread that waits and do not count as tasks in flight.
class BlockingRequests {
public:
    // Waits for the answer, or at most a second past the request's own
    // time-out (for a transfer thread busy elsewhere), then fails as timed out.
    HttpResult send(const HttpRequest& request,
                    const HttpResponseSerializer& serializer = HttpResponseSerializer::data());
    HttpResult get(const std::string& url, double timeoutSeconds);
    // Ends the requests waiting now; later ones run as usual.
    void cancelAll();

private:
    void remove(const HttpTaskPtr& task);

    std::mutex mutex_;
    std::vector<HttpTaskPtr> waiting_;
};

}  // namespace net
