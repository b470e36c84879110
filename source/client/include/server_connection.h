#pragma once
#include <cstdint>

#include "client_object_base.h"

namespace rtmfplib {
class rtmfpstack;
}
namespace rtmfplib::amf {
class amf_type_base;
}

// The connection to an RTMFP rendezvous server, in the role of a
// NetConnection. Listeners and streams hang off it.
namespace rtmfplib_client {

class client_lock;
class farpeer_invoke_handler;
class peer_listener;
class peer_stream2;

class server_connection : public client_object_base {
public:
    // An address of this end that the server passes on to far peers; call
    // before connect(). A text given twice is kept once.
    virtual void add_local_address(const char* address) = 0;
    virtual void set_lock(client_lock* lock) = 0;
    // url is "rtmfp://" and the server's address. 0 when the attempt started.
    virtual int connect(const char* url) = 0;
    // This end's 32-byte peer id, or null until connected.
    virtual const std::uint8_t* local_peer_id() = 0;
    virtual bool is_connected() = 0;
    // Null until connected.
    virtual peer_listener* create_listener() = 0;
    virtual peer_stream2* create_stream() = 0;
    // A call the server makes on this end; the first handler of a name
    // keeps it.
    virtual void register_handler(const char* name, farpeer_invoke_handler* handler) = 0;
    // A command to the server; sent only when connected.
    virtual void call(const char* name, unsigned count, const rtmfplib::amf::amf_type_base* const* values) = 0;

protected:
    ~server_connection() override = default;
};

// A new connection on the stack, owning itself until release(). The stack
// must not be null.
server_connection* create_server_connection(rtmfplib::rtmfpstack* stack);

}  // namespace rtmfplib_client
