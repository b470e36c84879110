#pragma once
#include <cstdint>

#include "engine/protocol/base/fwd.h"

namespace protocol::base {

// How the pool, managers and sessions report to their channel. The channel
// implements it and outlives everything that calls it. Engine thread only.
class EventListener {
public:
    // The P2P selector answered; 0 = success.
    virtual void onProtocolSelectorOpen(int32_t code) = 0;
    // A P2P manager is ready (0) or failed (other values).
    virtual void onProtocolManagerOpen(Manager* manager, int32_t code) = 0;
    // The port mapping of a manager's share port finished: 0 success, 3 failure.
    virtual void onProtocolManagerUpnpMap(Manager* manager, int32_t code) = 0;
    // The manager lost its server; its sessions are gone.
    virtual void onProtocolManagerClose(Manager* manager) = 0;
    // The session can now be used.
    virtual void onProtocolSessionOpen(Session* session) = 0;
    virtual void onProtocolSessionClose(Session* session) = 0;
    // The remote side announced, requested or delivered pieces.
    virtual void onProtocolSessionMessage(Session* session, const Message& message) = 0;
    // Status of a real-time sub-stream.
    virtual void onProtocolSessionStreamStatus(Session* session, const StreamStatusReport& report) = 0;

protected:
    ~EventListener() = default;
};

}  // namespace protocol::base
