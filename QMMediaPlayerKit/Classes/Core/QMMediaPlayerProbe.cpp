#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerProbe.h"

#include <memory>

#include "platform/net/HttpSession.h"

void QMMediaPlayerProbe(const std::string& url, double timeout, std::function<void(const net::HttpResult&)> done,
                        size_t maxBytes) {
    net::HttpRequest request;
    request.url = url;
    request.timeoutInterval = timeout;
    request.cachePolicy = net::CachePolicy::ReloadIgnoringLocalCacheData;
    request.maxBodyBytes = maxBytes;
    auto session = std::make_shared<net::HttpSession>();
    auto serializer = net::HttpResponseSerializer::data();
    serializer.setAcceptableStatusCodes(100, 599);
    session->setResponseSerializer(serializer);
    session->setCompletionQueue([](std::function<void()> work) { work(); });
    // The session lives until its one answer has been handled.
    session->dataTask(request, [session, done = std::move(done)](const net::HttpTaskPtr&,
                                                                 const net::HttpResult& result) { done(result); });
}
