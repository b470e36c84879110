#pragma once
#include <cstdint>

#include "client_object_base.h"

namespace rtmfplib::amf {
class amf_type_base;
}

// A stream to or from one far peer, in the role of a NetStream: it plays a
// named stream from a far peer, or was made by a listener for a far peer
// that plays from this end.
namespace rtmfplib_client {

class farpeer_invoke_handler;
class peer_statistics;
class rawmessage_handler;
class server_connection;

class peer_stream : public client_object_base {
public:
    enum stream_state : std::uint32_t { STATE_IDLE = 0, STATE_PLAY_SENT = 2, STATE_OPEN = 3, STATE_CLOSED = 4 };

    virtual std::uint32_t state() = 0;
    // The far peer's 32-byte id.
    virtual const std::uint8_t* peer_id() = 0;
    // Null until the stream's session is open.
    virtual peer_statistics* statistics() = 0;
    // Plays name from the far peer with the 32-byte id peer_id, through the
    // connection's server.
    virtual void play(const std::uint8_t* peer_id, const char* name, server_connection* connection) = 0;
    virtual void close(int code) = 0;
    virtual void set_amf_version(std::uint32_t value) = 0;
    // The first handler of a name keeps it.
    virtual void register_handler(const char* name, farpeer_invoke_handler* handler) = 0;
    // A data message to the far peer's handler name; written only while the
    // stream is open.
    virtual void send(const char* name, unsigned count, const rtmfplib::amf::amf_type_base* const* values) = 0;
    // Only 0 is supported; any other value throws rtmfplib::still_not_implied.
    virtual void unsupported_control(int value) = 0;

protected:
    ~peer_stream() override = default;
};

class peer_stream2 : public peer_stream {
public:
    virtual void set_raw_handler(rawmessage_handler* handler) = 0;
    // A media message of type with length bytes of data.
    virtual void send_raw(std::uint32_t timestamp, std::uint8_t type, std::uint32_t length,
                          const std::uint8_t* data) = 0;

protected:
    ~peer_stream2() override = default;
};

peer_stream2* to_peer_stream2(peer_stream2* stream);

}  // namespace rtmfplib_client
