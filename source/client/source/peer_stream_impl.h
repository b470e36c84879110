#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "client_object_impl.h"
#include "invoke_handler_impl.h"
#include "peer_stream.h"

// One stream between this end and a far peer, on a flow of their peer
// session: one this end plays, or one a listener made for a far peer's play.
namespace rtmfplib_client {

class client_lock_guard;
class peer_session;

class peer_stream_impl final : public client_object_impl<peer_stream_impl, peer_stream2>, public invoke_handler_impl {
public:
    static constexpr std::uint64_t no_flow = ~std::uint64_t{0};
    // Bit 0 of the state: open for data; bit 1: play requested.
    static constexpr std::uint32_t open_bit = 1;
    static constexpr std::uint32_t play_bit = 2;

    peer_stream_impl();
    // A stream a listener made for the far peer's play of name on flow_id.
    peer_stream_impl(const std::shared_ptr<peer_session>& session, const std::string& name, std::uint64_t flow_id,
                     client_lock* lock);
    ~peer_stream_impl() override;

    // peer_stream
    std::uint32_t state() override { return state_; }
    const std::uint8_t* peer_id() override { return far_id_.data(); }
    peer_statistics* statistics() override;
    void play(const std::uint8_t* peer_id, const char* name, server_connection* connection) override;
    void close(int code) override;
    void set_amf_version(std::uint32_t value) override;
    void register_handler(const char* name, farpeer_invoke_handler* handler) override;
    void send(const char* name, unsigned count, const rtmfplib::amf::amf_type_base* const* values) override;
    void unsupported_control(int value) override;
    // peer_stream2
    void set_raw_handler(rawmessage_handler* handler) override { raw_handler_ = handler; }
    void send_raw(std::uint32_t timestamp, std::uint8_t type, std::uint32_t length, const std::uint8_t* data) override;

    // For the peer session, under the lock.
    std::uint32_t current_state() const { return state_; }
    bool is_duplicate() const { return duplicate_name_ != 0; }
    const handler_map& invoke_handlers() const { return handlers; }
    rawmessage_handler* raw_handler() const { return raw_handler_; }
    // Marks the stream open after the far peer accepted its play; false when
    // it was not waiting for that.
    bool mark_started();
    // Forgets the flow, the handlers and the event handler and closes the
    // stream; returns the event handler it had.
    net_status_event* reset();
    // Writes "play" once the session is open.
    void send_play();
    // Writes the answers to the far peer's play of an incoming stream.
    void start_incoming();

private:
    std::uint32_t message_timestamp() const;
    void measure_time_offset();

    std::shared_ptr<peer_session> session_;
    std::array<std::uint8_t, 32> far_id_{};
    std::string name_;
    std::uint32_t state_ = 0;
    std::uint64_t flow_id_ = no_flow;
    std::uint32_t amf_version_ = 3;
    std::uint8_t duplicate_name_ = 0;
    std::uint8_t incoming_ = 0;
    std::atomic<std::int64_t> time_offset_ns_{0};
    std::int64_t time_start_ns_ = 0;
    rawmessage_handler* raw_handler_ = nullptr;
};

}  // namespace rtmfplib_client
