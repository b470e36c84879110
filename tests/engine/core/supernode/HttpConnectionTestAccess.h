#pragma once
#include <cstdint>

#include "engine/core/supernode/HttpConnection.h"

namespace core::supernode {

// The tests' way into a connection's clock: when it was last active, so a
// test can age it past a limit without waiting.
struct HttpConnectionTestAccess {
    explicit HttpConnectionTestAccess(HttpConnection& connection) : lastActivity(connection.lastActivity_) {}

    int64_t& lastActivity;  // engine microseconds
};

inline HttpConnectionTestAccess Edit(HttpConnection& connection) { return HttpConnectionTestAccess(connection); }

}  // namespace core::supernode
