#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpHeaders.h"

namespace nettest {

// A small HTTP server on 127.0.0.1 and a free port, run on its own thread,
// that answers each request with what the test's handler returns and
// remembers what arrived.
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        net::HttpHeaders headers;
        std::string body;
    };
    struct Reply {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
        double delay = 0;               // seconds to wait before answering
        net::HttpHeaders headers = {};  // further reply headers, such as Location
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();

    uint16_t port() const;
    std::string url(const std::string& path = "/") const;
    std::vector<Request> requests() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace nettest
