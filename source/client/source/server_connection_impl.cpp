#include "server_connection_impl.h"

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "amf_io.h"
#include "client_lock_guard.h"
#include "command_encoding.h"
#include "decode_or_log.h"
#include "message_output.h"
#include "message_types.h"
#include "messages.h"
#include "peer_listener_impl.h"
#include "peer_session.h"
#include "peer_stream_impl.h"
#include "rtmfp_assert.h"

namespace rtmfplib_client {

namespace {

namespace amf = rtmfplib::amf;
using amf::amf_int64_indouble;

constexpr std::uint32_t connect_flow_kind = 66;
// A close before the server accepted us, reported without a code of its own.
constexpr int closed_before_success = 111;
const char* const connect_success = "NetConnection.Connect.Success";

struct pool_releaser {
    void operator()(amf::amf_value_pool* pool) const { amf::amf_value_pool::destroy(pool); }
};

// The eight wire bytes of an AMF0 number, as a command's transaction id.
std::array<std::uint8_t, 8> transaction_bytes(std::int64_t value) {
    const std::uint64_t wire = amf::int64_to_number(value);
    std::array<std::uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), &wire, bytes.size());
    return bytes;
}

void encode_connect(std::streambuf& out, const std::string& url) {
    amf::amf_value_pool pool;
    rtmfplib::amf_message::amf_msg_type20 header;
    header.name = "connect";
    header.transaction_id = transaction_bytes(1);
    header.encode(out);
    amf::amf_null().amf0_serialize(out);
    amf::amf0_object_writer object(out);
    object.begin();
    const auto member = [&object](const char* name, const amf::amf_type_base& value) {
        object.put_name(name);
        object.put_value(value);
    };
    const std::string app, flash_version = "WIN 11,5,502,135";
    member("app", amf::amf0_string(app));
    member("flashVer", amf::amf0_string(flash_version));
    member("swfUrl", amf::amf_undefined());
    member("tcUrl", amf::amf0_string(url));
    member("fpad", amf::amf_bool(false));
    member("capabilities", amf_int64_indouble(235));
    member("videoFunction", amf_int64_indouble(1));
    member("pageUrl", amf::amf_undefined());
    member("objectEncoding", amf_int64_indouble(3));
    object.end();
}

// The "code" of the information object in a "_result"; empty when there is
// none. Throws on bytes that do not decode.
std::string connect_answer_code(rtmfplib::byte_reader& reader, std::string& name) {
    rtmfplib::amf_message::amf_msg_type20 header;
    header.decode(reader);
    name = header.name;
    if (name != "_result") return {};
    amf::amf_null null;
    amf::amf0_try_read(reader, null);
    std::unique_ptr<amf::amf_value_pool, pool_releaser> pool(amf::amf_value_pool::create());
    amf::amf_object info(*pool, false);
    info.amf0_deserialize(reader);
    std::string code;
    info.get_string("code", code);
    return code;
}

}  // namespace

server_connection* create_server_connection(rtmfplib::rtmfpstack* stack) {
    RTMFP_ASSERT(stack != nullptr, "p_stack != nullptr");
    return server_connection_impl::create(stack);
}

server_connection_impl::server_connection_impl(rtmfplib::rtmfpstack* stack) : stack_(stack) {}

server_connection_impl::~server_connection_impl() {
    if (server_session_ != nullptr) server_session_->release();
}

void server_connection_impl::add_local_address(const char* address) {
    const std::string text = address ? address : "";
    if (std::find(local_addresses_.begin(), local_addresses_.end(), text) == local_addresses_.end())
        local_addresses_.push_back(text);
}

void server_connection_impl::set_lock(client_lock* new_lock) { lock = new_lock; }

int server_connection_impl::connect(const char* url) {
    if (server_session_ != nullptr) {
        LOG(ERROR) << "Duplicate calling for server connection ";
        return 0;
    }
    url_ = url ? url : "";
    server_session_ = stack_->create_session();
    server_session_->set_event_handler(this);
    return static_cast<int>(server_session_->connect(url_.c_str()));
}

const std::uint8_t* server_connection_impl::local_peer_id() {
    client_lock_guard guard(lock);
    if (server_session_ == nullptr || !server_session_->is_open() || !connected_) return nullptr;
    return server_session_->near_id();
}

bool server_connection_impl::is_connected() {
    client_lock_guard guard(lock);
    return connected_;
}

peer_listener* server_connection_impl::create_listener() {
    if (!connected_) return nullptr;
    return peer_listener_impl::create();
}

peer_stream2* server_connection_impl::create_stream() {
    if (!connected_) return nullptr;
    return peer_stream_impl::create();
}

void server_connection_impl::register_handler(const char* name, farpeer_invoke_handler* handler) {
    client_lock_guard guard(lock);
    add_handler(name, handler);
}

void server_connection_impl::call(const char* name, unsigned count, const rtmfplib::amf::amf_type_base* const* values) {
    {
        client_lock_guard guard(lock);
        if (!connected_) return;
    }
    const std::string command = name ? name : "";
    write_client_message(
        *stack_, *server_session_, command_flow, 0,
        [&](std::streambuf& out) {
            encode_amf3_command(out, command);
            amf::amf_output output(out);
            for (unsigned i = 0; i < count; ++i) output.write(*values[i]);
        },
        "netconnection encode message fail ");
}

bool server_connection_impl::on_incoming(const rtmfplib::stack_if::endpoint_record*, const std::uint8_t*,
                                         rtmfplib::stack_interface_session* session) {
    client_lock_guard guard(lock);
    peer_session::accept_incoming(shared_from_this(), session);
    return true;
}

void server_connection_impl::on_connected(std::uint32_t code) {
    LOG(INFO) << "connect to server " << code;
    if (code != 0) {
        if (event_handler) event_handler->on_server_connection(static_cast<int>(code));
        return;
    }
    write_connect_command();
}

void server_connection_impl::on_closed(std::uint32_t code) {
    LOG(INFO) << "disconnect from server " << code;
    if (!event_handler) return;
    if (connected_) {
        event_handler->on_disconnected(nullptr, static_cast<int>(code));
    } else {
        event_handler->on_server_connection(code == 0 ? closed_before_success : static_cast<int>(code));
    }
}

void server_connection_impl::on_flow_closed(std::uint32_t code, std::uint64_t flow_id) {
    LOG(INFO) << "Flow " << flow_id << " is closed: " << code;
}

void server_connection_impl::on_flow_opened(std::uint64_t flow_id, std::int32_t*) {
    LOG(INFO) << "Flow " << flow_id << " open ";
}

void server_connection_impl::on_written(std::uint64_t, std::uint32_t) {
    LOG(INFO) << "Server message has been written";
}

void server_connection_impl::on_message(std::uint64_t flow_id, rtmfplib::Message* message, std::uint32_t code) {
    std::unique_ptr<rtmfplib::Message, message_releaser> held(message);
    if (code != 0) return;
    if (flow_id != command_flow) {
        LOG(WARNING) << "Server send data in unexpected flow " << flow_id;
        return;
    }
    // The user may release this connection from inside a callback.
    auto keep = shared_from_this();
    client_lock_guard guard(lock);
    if (message->size() == 0) return;
    const std::uint8_t type = message->data()[0];
    if (!connected_) {
        if (type == amf0_command_type) handle_connect_answer(*message, guard);
        return;
    }
    if (type == amf3_command_type) dispatch(handlers, *message, guard, false);
}

void server_connection_impl::handle_connect_answer(const rtmfplib::Message& message, client_lock_guard& guard) {
    rtmfplib::byte_reader reader(message.data(), static_cast<std::uint32_t>(message.size()));
    std::string name;
    std::string code;
    bool decoded = false;
    try {
        code = connect_answer_code(reader, name);
        decoded = true;
    } catch (const amf::amf_fail_base& failure) {
        LOG(INFO) << " Response message deserailize fail :" << failure.what();
    } catch (const rtmfplib::reader_overbound& failure) {
        LOG(INFO) << "Response message deserailize fail :" << failure.what();
    } catch (const rtmfplib::bit7var_overflow& failure) {
        LOG(INFO) << "Response message deserailize fail :" << failure.what();
    }
    if (!decoded || name != "_result") return;
    if (code != connect_success) {
        LOG(INFO) << "Connect fail : " << code;
        if (event_handler) {
            net_status_event* handler = event_handler;
            guard.unlock();
            handler->on_server_connection(-1);
            guard.relock();
        }
        return;
    }
    connected_ = true;
    if (!event_handler) return;
    if (!local_addresses_.empty()) write_peer_info();
    net_status_event* handler = event_handler;
    guard.unlock();
    handler->on_server_connection(0);
    guard.relock();
}

void server_connection_impl::write_connect_command() {
    write_client_message(
        *stack_, *server_session_, command_flow, connect_flow_kind,
        [this](std::streambuf& out) { encode_connect(out, url_); }, "netconnection encode message fail ");
}

void server_connection_impl::write_peer_info() {
    const rtmfplib::stack_if::endpoint_record* local = server_session_->endpoint();
    const std::string port = std::to_string(local ? local->port : 0);
    write_client_message(
        *stack_, *server_session_, command_flow, 0,
        [&](std::streambuf& out) {
            encode_amf3_command(out, "setPeerInfo");
            for (const std::string& address : local_addresses_) {
                const std::string announced = address + ":" + port;
                amf::amf0_string(announced).amf0_serialize(out);
            }
        },
        "netconnection encode message fail ");
}

}  // namespace rtmfplib_client
