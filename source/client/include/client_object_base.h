#pragma once

// The root of every client object. An object owns itself from its creation
// until release(); after release() no event reaches the former owner.
namespace rtmfplib_client {

class net_status_event;

class client_object_base {
public:
    virtual void release() = 0;
    // Null is allowed: events are then not reported.
    virtual void set_event_handler(net_status_event* handler) = 0;

protected:
    virtual ~client_object_base() = default;
};

}  // namespace rtmfplib_client
