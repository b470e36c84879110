#include "peer_stream_impl.h"

#include <glog/logging.h>

#include <chrono>
#include <cstring>

#include "amf_errors.h"
#include "amf_io.h"
#include "client_lock_guard.h"
#include "command_encoding.h"
#include "message_output.h"
#include "messages.h"
#include "peer_session.h"
#include "rtmfpstack.h"
#include "server_connection_impl.h"
#include "stream_put.h"

namespace rtmfplib_client {

namespace {

namespace amf = rtmfplib::amf;

constexpr std::uint32_t stream_flow_kind = 129;
// The far peer's end of a stream it plays from this end: stream begin, for
// the stream number the far peer expects (2000000).
constexpr std::uint8_t stream_begin[] = {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E, 0x84, 0x80};

std::int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void encode_data_head(std::streambuf& out, const std::string& name, std::uint32_t timestamp) {
    rtmfplib::amf_message::amf_msg_type15 header;
    header.name = name;
    header.timestamp = timestamp;
    header.encode(out);
}

void encode_play_start(std::streambuf& out, std::uint32_t timestamp) {
    encode_amf3_command(out, "onStatus", timestamp);
    amf::amf_value_pool pool;
    amf::amf_object status(pool, true);
    status.set_string("code", "NetStream.Play.Start");
    status.set_string("description", "Started playing media");
    status.set_string("level", "status");
    status.amf0_serialize(out);
}

}  // namespace

peer_stream_impl::peer_stream_impl() {
    std::memcpy(far_id_.data(), "UNKNOWN", 8);
    time_start_ns_ = steady_now_ns();
    measure_time_offset();
}

peer_stream_impl::peer_stream_impl(const std::shared_ptr<peer_session>& session, const std::string& name,
                                   std::uint64_t flow_id, client_lock* listener_lock)
    : session_(session), name_(name), flow_id_(flow_id), incoming_(1) {
    lock = listener_lock;
    time_start_ns_ = steady_now_ns();
    measure_time_offset();
    if (const std::uint8_t* far = session->stack_session().far_id()) std::memcpy(far_id_.data(), far, 32);
}

peer_stream_impl::~peer_stream_impl() { close(0); }

void peer_stream_impl::measure_time_offset() {
    const std::int64_t first = steady_now_ns();
    time_offset_ns_.store(steady_now_ns() - first);
}

std::uint32_t peer_stream_impl::message_timestamp() const {
    return static_cast<std::uint32_t>((steady_now_ns() - time_start_ns_ - time_offset_ns_.load()) / 1000000);
}

peer_statistics* peer_stream_impl::statistics() { return session_ ? session_->statistics() : nullptr; }

void peer_stream_impl::play(const std::uint8_t* peer_id, const char* name, server_connection* connection) {
    if (peer_id == nullptr || connection == nullptr || session_) {
        LOG(ERROR) << "A stream plays once, from a peer id, through a connection";
        return;
    }
    auto& server = static_cast<server_connection_impl&>(*connection);
    std::memcpy(far_id_.data(), peer_id, 32);
    name_ = name ? name : "";
    lock = server.current_lock();
    std::shared_ptr<peer_session> found;
    {
        client_lock_guard guard(lock);
        found = peer_session::find(server, peer_id);
    }
    client_lock_guard guard(lock);
    bool connected = false;
    if (found) {
        session_ = found;
        connected = found->is_connected();
    } else {
        session_ = peer_session::open_for_play(server.shared_from_this());
        session_->stack_session().connect_peer(server.server_session(), peer_id);
    }
    bool duplicate = false;
    flow_id_ = session_->add_played_stream(this, name_, duplicate);
    duplicate_name_ = duplicate ? 1 : 0;
    guard.unlock();
    if (connected) send_play();
}

void peer_stream_impl::send_play() {
    {
        client_lock_guard guard(lock);
        state_ |= play_bit;
    }
    write_client_message(
        session_->connection().stack(), session_->stack_session(), flow_id_, stream_flow_kind,
        [this](std::streambuf& out) {
            encode_amf3_command(out, "play", message_timestamp());
            amf::amf0_string(name_).amf0_serialize(out);
        },
        "netstream encode message fail ");
}

void peer_stream_impl::start_incoming() {
    {
        client_lock_guard guard(lock);
        state_ = STATE_OPEN;
        measure_time_offset();
        session_->map_stream_flow(flow_id_, this);
    }
    rtmfplib::rtmfpstack& stack = session_->connection().stack();
    rtmfplib::stack_interface_session& session = session_->stack_session();
    const char* fail_text = "netstream encode message fail ";
    write_client_message(
        stack, session, flow_id_, stream_flow_kind,
        [this](std::streambuf& out) {
            encode_data_head(out, "|RtmpSampleAccess", message_timestamp());
            amf::amf_bool(false).amf0_serialize(out);
            amf::amf_bool(false).amf0_serialize(out);
        },
        fail_text);
    write_client_message(
        stack, session, flow_id_, 0,
        [](std::streambuf& out) { out.sputn(reinterpret_cast<const char*>(stream_begin), sizeof stream_begin); },
        fail_text);
    write_client_message(
        stack, session, flow_id_, 0, [this](std::streambuf& out) { encode_play_start(out, message_timestamp()); },
        fail_text);
}

bool peer_stream_impl::mark_started() {
    if (state_ != STATE_PLAY_SENT) return false;
    state_ = STATE_OPEN;
    return true;
}

net_status_event* peer_stream_impl::reset() {
    net_status_event* had = event_handler;
    flow_id_ = no_flow;
    handlers.clear();
    raw_handler_ = nullptr;
    event_handler = nullptr;
    state_ = STATE_CLOSED;
    return had;
}

void peer_stream_impl::close(int) {
    client_lock_guard guard(lock);
    const std::uint64_t flow = flow_id_;
    reset();
    if (flow == no_flow || !session_) return;
    session_->remove_stream(flow, incoming_ ? nullptr : &name_);
    guard.unlock();
    session_->stack_session().close_flow(flow);
}

void peer_stream_impl::set_amf_version(std::uint32_t value) {
    client_lock_guard guard(lock);
    amf_version_ = value;
}

void peer_stream_impl::register_handler(const char* name, farpeer_invoke_handler* handler) {
    client_lock_guard guard(lock);
    add_handler(name, handler);
}

void peer_stream_impl::send(const char* name, unsigned count, const amf::amf_type_base* const* values) {
    std::uint32_t now_state = 0;
    {
        client_lock_guard guard(lock);
        now_state = state_;
    }
    if ((now_state & open_bit) == 0 || !session_ || flow_id_ == no_flow) return;
    const std::string message_name = name ? name : "";
    write_client_message(
        session_->connection().stack(), session_->stack_session(), flow_id_, 0,
        [&](std::streambuf& out) {
            rtmfplib::amf_message::amf_msg_type15 header;
            header.name = message_name;
            header.timestamp = message_timestamp();
            header.amf_version = static_cast<std::int32_t>(amf_version_);
            header.encode(out);
            amf::amf_output output(out);
            for (unsigned i = 0; i < count; ++i) output.write(*values[i]);
        },
        "netstream encode message fail ");
}

void peer_stream_impl::unsupported_control(int value) {
    if (value != 0) throw rtmfplib::still_not_implied();
}

void peer_stream_impl::send_raw(std::uint32_t timestamp, std::uint8_t type, std::uint32_t length,
                                const std::uint8_t* data) {
    if (!session_ || flow_id_ == no_flow) return;
    write_client_message(
        session_->connection().stack(), session_->stack_session(), flow_id_, 0,
        [&](std::streambuf& out) {
            rtmfplib::stream_put_u8(out, type);
            rtmfplib::stream_put_u32(out, timestamp);
            out.sputn(reinterpret_cast<const char*>(data), length);
        },
        "netstream encode message fail ");
}

}  // namespace rtmfplib_client

namespace rtmfplib_client {

peer_stream2* to_peer_stream2(peer_stream2* stream) { return stream; }

}  // namespace rtmfplib_client
