#include "peer_session.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "amf_io.h"
#include "client_lock_guard.h"
#include "decode_or_log.h"
#include "message_output.h"
#include "message_types.h"
#include "messages.h"
#include "peer_listener_impl.h"
#include "peer_statistics_impl.h"
#include "peer_stream_impl.h"
#include "rawmessage_handler.h"
#include "server_connection_impl.h"

namespace rtmfplib_client {

namespace {

namespace amf = rtmfplib::amf;

// A far close with no code of its own, reported to a stream not yet open.
constexpr int closed_before_open = 14;
constexpr std::uint32_t raw_header_size = 5;

bool is_raw_media_type(std::uint8_t type) {
    return type == 0x08 || type == 0x09 || type == 0x10 || type == 0x13 || type == 0x16;
}

rtmfplib::byte_reader message_reader(const rtmfplib::Message& message) {
    return rtmfplib::byte_reader(message.data(), static_cast<std::uint32_t>(message.size()));
}

// The answer-decoders of a play: a bad answer is logged and does not match.
template <class Step>
bool decode_answer(Step&& step) {
    try {
        step();
        return true;
    } catch (const amf::amf_fail_base& failure) {
        LOG(INFO) << " Response message deserailize fail :" << failure.what();
    }
    return false;
}

// The name a far peer plays in the first message of its flow; none when
// the message is not a play with a name.
std::optional<std::string> played_name(const rtmfplib::Message& message) {
    rtmfplib::byte_reader reader = message_reader(message);
    std::optional<std::string> name;
    decode_answer([&] {
        rtmfplib::amf_message::amf_msg_type17 header;
        header.decode(reader);
        if (header.name != "play") return;
        amf::amf_null null;
        amf::amf0_try_read(reader, null);
        amf::amf0_string stream_name;
        stream_name.amf0_deserialize(reader);
        name = stream_name.get();
    });
    return name;
}

void log_sample_access(const char* which, bool value) {
    LOG(INFO) << "RtmpSampleAccess param " << which << ": " << (value ? "true" : "false");
}

}  // namespace

struct peer_session::held_stream {
    std::shared_ptr<peer_stream_impl> stream;
    std::uint64_t flow_id;
};

std::shared_ptr<peer_session> peer_session::open_for_play(const std::shared_ptr<server_connection_impl>& connection) {
    auto session = std::make_shared<peer_session>(connection, connection->stack().create_session(), false);
    session->session_->set_event_handler(session.get());
    return session;
}

void peer_session::accept_incoming(const std::shared_ptr<server_connection_impl>& connection,
                                   rtmfplib::stack_interface_session* session) {
    auto incoming = std::make_shared<peer_session>(connection, session, true);
    incoming->statistics_ = std::make_unique<peer_statistics_impl>(*session);
    session->set_event_handler(incoming.get());
    incoming->self_ref_ = incoming;
}

std::shared_ptr<peer_session> peer_session::find(server_connection_impl& connection, const std::uint8_t* far_id) {
    for (peer_session* candidate : connection.peer_sessions) {
        const std::uint8_t* id = candidate->session_->far_id();
        if (id == nullptr) {
            LOG(ERROR) << " Visit an uninited peer ";
            continue;
        }
        if (std::memcmp(id, far_id, 32) != 0) continue;
        // One that is ending already cannot carry a new stream.
        if (auto alive = candidate->weak_from_this().lock()) return alive;
    }
    return nullptr;
}

peer_session::peer_session(const std::shared_ptr<server_connection_impl>& connection,
                           rtmfplib::stack_interface_session* session, bool connected)
    : session_(session), connection_(connection), connected_(connected) {
    connection_->peer_sessions.push_back(this);
}

peer_session::~peer_session() {
    {
        client_lock_guard guard(lock());
        connection_->peer_sessions.remove(this);
    }
    session_->release();
}

client_lock* peer_session::lock() const { return connection_->current_lock(); }

peer_statistics* peer_session::statistics() const { return statistics_.get(); }

std::uint64_t peer_session::add_played_stream(peer_stream_impl* stream, const std::string& name, bool& duplicate) {
    const std::uint64_t flow_id = session_->new_flow_id();
    duplicate = ++stream_names_[name] > 1;
    map_stream_flow(flow_id, stream);
    return flow_id;
}

void peer_session::map_stream_flow(std::uint64_t flow_id, peer_stream_impl* stream) {
    auto [place, added] = stream_flows_.emplace(flow_id, stream);
    if (added) return;
    LOG(WARNING) << "Flow " << flow_id << " has been registered";
    place->second = stream;
}

void peer_session::remove_stream(std::uint64_t flow_id, const std::string* played_name) {
    stream_flows_.erase(flow_id);
    if (played_name == nullptr) return;
    auto name = stream_names_.find(*played_name);
    if (name != stream_names_.end() && --name->second <= 0) stream_names_.erase(name);
}

std::vector<peer_session::held_stream> peer_session::routed_streams() const {
    std::vector<held_stream> held;
    for (const auto& [flow_id, stream] : stream_flows_) {
        if (auto alive = stream->weak_from_this().lock()) held.push_back({std::move(alive), flow_id});
    }
    return held;
}

bool peer_session::still_routed(const peer_stream_impl* stream) const {
    return std::any_of(stream_flows_.begin(), stream_flows_.end(),
                       [stream](const auto& entry) { return entry.second == stream; });
}

bool peer_session::on_incoming(const rtmfplib::stack_if::endpoint_record*, const std::uint8_t*,
                               rtmfplib::stack_interface_session*) {
    return false;
}

void peer_session::on_connected(std::uint32_t code) {
    auto keep = shared_from_this();
    // Streams the user releases meanwhile end here, after the lock is given back.
    std::vector<held_stream> streams;
    client_lock_guard guard(lock());
    connected_ = code == 0;
    if (connected_) statistics_ = std::make_unique<peer_statistics_impl>(*session_);
    streams = routed_streams();
    for (held_stream& held : streams) {
        if (!still_routed(held.stream.get())) continue;
        if (code == 0) {
            guard.unlock();
            held.stream->send_play();
            guard.relock();
            continue;
        }
        if (held.stream->current_event_handler() == nullptr) continue;
        net_status_event* handler = held.stream->reset();
        guard.unlock();
        handler->on_peer_stream(held.stream.get(), static_cast<int>(code));
        guard.relock();
    }
    if (code != 0) stream_flows_.clear();
}

void peer_session::report_far_close(peer_stream_impl& stream, std::uint32_t code, client_lock_guard& guard) {
    if (stream.current_state() == peer_stream::STATE_CLOSED) return;
    const bool was_open = (stream.current_state() & peer_stream_impl::open_bit) != 0;
    net_status_event* handler = stream.reset();
    if (handler == nullptr) return;
    guard.unlock();
    if (was_open) {
        handler->on_disconnected(&stream, static_cast<int>(code));
    } else {
        handler->on_peer_stream(&stream, code == 0 ? closed_before_open : static_cast<int>(code));
    }
    guard.relock();
}

void peer_session::on_closed(std::uint32_t code) {
    auto keep = shared_from_this();
    std::vector<held_stream> streams;
    client_lock_guard guard(lock());
    streams = routed_streams();
    for (held_stream& held : streams) report_far_close(*held.stream, code, guard);
    stream_flows_.clear();
    // A session the far peer opened and closed before any stream would
    // otherwise hold itself, and with it the connection, for ever.
    self_ref_.reset();
}

void peer_session::on_flow_closed(std::uint32_t code, std::uint64_t flow_id) {
    auto keep = shared_from_this();
    std::shared_ptr<peer_stream_impl> stream;
    client_lock_guard guard(lock());
    auto found = stream_flows_.find(flow_id);
    if (found == stream_flows_.end()) {
        LOG(INFO) << "An un-associated flow " << flow_id << " has closed ";
        return;
    }
    stream = found->second->weak_from_this().lock();
    stream_flows_.erase(found);
    if (stream) report_far_close(*stream, code, guard);
}

void peer_session::on_flow_opened(std::uint64_t flow_id, std::int32_t*) {
    LOG(INFO) << "An stream flow " << flow_id << " has opened ";
}

void peer_session::on_written(std::uint64_t, std::uint32_t) {}

void peer_session::on_message(std::uint64_t flow_id, rtmfplib::Message* message, std::uint32_t code) {
    std::unique_ptr<rtmfplib::Message, message_releaser> held(message);
    if (code != 0) {
        LOG(INFO) << "Flow " << flow_id << " read message fail: " << code;
        return;
    }
    auto keep = shared_from_this();
    std::shared_ptr<peer_stream_impl> stream;
    client_lock_guard guard(lock());
    if (message->size() == 0) return;
    auto found = stream_flows_.find(flow_id);
    if (found != stream_flows_.end()) stream = found->second->weak_from_this().lock();
    decode_or_log("peersession decode message fail ", [&] {
        if (stream) {
            handle_stream_message(*stream, *message, guard);
        } else if (found == stream_flows_.end()) {
            handle_new_flow(flow_id, *message, guard);
        }
    });
}

void peer_session::handle_stream_message(peer_stream_impl& stream, const rtmfplib::Message& message,
                                         client_lock_guard& guard) {
    const std::uint8_t type = message.data()[0];
    if (type == amf3_data_type) {
        if (stream.current_state() & peer_stream_impl::open_bit) {
            invoke_handler_impl::dispatch(stream.invoke_handlers(), message, guard, true);
        } else {
            handle_play_answer(stream, message, guard);
        }
        return;
    }
    if (type == amf3_command_type) {
        invoke_handler_impl::dispatch(stream.invoke_handlers(), message, guard, false);
        return;
    }
    if (!is_raw_media_type(type)) return;
    rawmessage_handler* raw = stream.raw_handler();
    if (raw == nullptr) return;
    if (message.size() < raw_header_size) {
        LOG(WARNING) << "Obtain small raw message with byte " << message.size();
        return;
    }
    rtmfplib::byte_reader reader = message_reader(message);
    reader.skip(1);
    const std::uint32_t timestamp = reader.read_u32();
    guard.unlock();
    raw->on_raw_message(timestamp, type, static_cast<std::uint32_t>(message.size()) - raw_header_size,
                        message.data() + raw_header_size);
    guard.relock();
}

void peer_session::handle_play_answer(peer_stream_impl& stream, const rtmfplib::Message& message,
                                      client_lock_guard& guard) {
    rtmfplib::byte_reader reader = message_reader(message);
    rtmfplib::amf_message::amf_msg_type15 header;
    bool sample_access = false;
    const bool decoded = decode_answer([&] {
        header.decode(reader);
        if (header.name != "|RtmpSampleAccess") return;
        amf::amf_bool audio;
        amf::amf_bool video;
        audio.amf0_deserialize(reader);
        video.amf0_deserialize(reader);
        log_sample_access("1", audio.value);
        log_sample_access("2", video.value);
        sample_access = true;
    });
    if (!decoded) return;
    if (!sample_access) {
        LOG(INFO) << "Unknown response for play request: " << header.name;
        return;
    }
    if (!stream.mark_started()) return;
    net_status_event* handler = stream.current_event_handler();
    if (handler == nullptr) return;
    guard.unlock();
    handler->on_peer_stream(&stream, stream.is_duplicate() ? -1 : 0);
    guard.relock();
}

void peer_session::handle_new_flow(std::uint64_t flow_id, const rtmfplib::Message& message, client_lock_guard& guard) {
    if (message.data()[0] != amf3_command_type) return;
    const std::optional<std::string> played = played_name(message);
    if (!played) return;
    const std::string& name = *played;
    auto listener = connection_->listeners.find(name);
    if (listener == connection_->listeners.end()) {
        LOG(INFO) << "Session request an un-assoced stream " << name;
        guard.unlock();
        session_->close_flow(flow_id);
        guard.relock();
        return;
    }
    auto serving = listener->second->weak_from_this().lock();
    if (!serving) return;
    guard.unlock();
    serving->open_incoming_stream(shared_from_this(), flow_id);
    guard.relock();
    self_ref_.reset();
}

}  // namespace rtmfplib_client
