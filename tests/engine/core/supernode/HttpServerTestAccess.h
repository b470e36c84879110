#pragma once
#include <cstdint>
#include <list>
#include <memory>

#include "engine/core/supernode/HttpServer.h"

namespace core::supernode {

// The tests' way into a server's running state: the watchdog's clock, the
// guard's limits and the connection list, by reference, so a test can stage
// a sleep, a full server or a connection it made itself.
struct HttpServerTestAccess {
    explicit HttpServerTestAccess(HttpServer& server)
        : guard(server.guard_),
          lastTickTime(server.lastTickTime_),
          lastSleepTime(server.lastSleepTime_),
          connections(server.connections_) {}

    AcceptGuard& guard;
    int64_t& lastTickTime;
    int64_t& lastSleepTime;
    std::list<std::shared_ptr<HttpConnection>>& connections;
};

inline HttpServerTestAccess Edit(HttpServer& server) { return HttpServerTestAccess(server); }

}  // namespace core::supernode
