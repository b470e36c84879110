#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/protocol/base/fwd.h"

namespace boost::asio {
class io_context;
}

namespace protocol::base {

// One transport of one channel (CDN, RTMFP, websocket): created and owned by
// the channel's pool, it opens and keeps the transport's sessions. Held by a
// shared reference before it arms a timer. Engine thread only.
class Manager : public std::enable_shared_from_this<Manager> {
public:
    static constexpr int32_t kDefaultMaxPeers = 20;

    Manager(boost::asio::io_context& ioService, Pool* pool, EventListener* listener, int32_t protocolType);
    virtual ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // A timer armed with ScheduleTimer ran out (error is then always 0: a
    // cancelled or re-armed wait calls nothing).
    virtual void OnTimer(int32_t timerId, Timer* timer, int error);
    virtual void SetMaxPeers(int32_t count);
    // True exactly for the CDN transport; its sessions are the stable peers.
    virtual bool IsCdn() const;
    virtual bool Open() = 0;
    // Closes the sessions and requests.
    virtual bool Close() = 0;

    // Arms timer for milliseconds (1 when 0 or less); OnTimer follows
    // through a weak reference, unless the wait is cancelled or re-armed.
    void ScheduleTimer(int32_t timerId, Timer& timer, int64_t milliseconds);
    const char* GetProtocolName() const;

    boost::asio::io_context& ioService;
    Pool* pool;                                      // the owner
    EventListener* listener;                         // the channel
    std::vector<std::shared_ptr<Session>> sessions;  // creation order
    int32_t protocolType;
    int32_t maxPeers = kDefaultMaxPeers;
    std::string idText;  // own identity in logs; P2P managers keep their peer id here
};

}  // namespace protocol::base
