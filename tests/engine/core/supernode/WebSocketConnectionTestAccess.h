#pragma once
#include <cstdint>

#include "engine/core/supernode/WebSocketConnection.h"

namespace core::supernode {

// The tests' way to age a server connection without waiting.
struct WebSocketConnectionTestAccess {
    explicit WebSocketConnectionTestAccess(WebSocketConnection& connection) : lastActivity(connection.lastActivity_) {}

    int64_t& lastActivity;
};

}  // namespace core::supernode
