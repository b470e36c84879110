#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "amfvalues.h"
#include "client_lock.h"
#include "farpeer_invoke_handler.h"
#include "net_status_event.h"
#include "rawmessage_handler.h"
#include "rtmfpstack.h"

// A stack that runs nothing: its sessions record what the client objects ask
// of them, and a test plays the far side by calling the events itself.
namespace clienttest {

using bytes = std::vector<std::uint8_t>;

struct written_message {
    std::uint64_t flow_id;
    std::uint32_t kind;
    bytes data;
};

class RecordingSession : public rtmfplib::stack_interface_session {
public:
    void release() override { released = true; }
    std::uint32_t set_event_handler(rtmfplib::rtmfpstack_events* handler) override {
        events = handler;
        return 0;
    }
    std::uint32_t connect(const char* url) override;
    std::uint32_t connect_peer(stack_interface_session* server, const std::uint8_t* far_peer_id) override;
    void close() override { open = false; }
    std::uint64_t new_flow_id() override { return next_flow++; }
    std::uint32_t write_message(std::uint64_t flow_id, rtmfplib::Message* message, const std::uint32_t* kind) override {
        return write_message(flow_id, message, kind ? *kind : 0);
    }
    std::uint32_t write_message(std::uint64_t flow_id, rtmfplib::Message* message, std::uint32_t kind) override;
    void close_flow(std::uint64_t flow_id) override { closed_flows.push_back(flow_id); }
    bool is_open() const override { return open; }
    std::uint32_t id() const override { return 2; }
    std::uint32_t inner_state() const override { return open ? OPEN : READY; }
    const std::uint8_t* far_id() const override { return far.empty() ? nullptr : far.data(); }
    const std::uint8_t* far_nonce() const override { return nullptr; }
    const std::uint8_t* near_id() const override { return near.empty() ? nullptr : near.data(); }
    const std::uint8_t* near_nonce() const override { return nullptr; }
    const rtmfplib::stack_if::endpoint_record* endpoint() const override { return &address; }

    // The written messages on one flow.
    std::vector<written_message> on_flow(std::uint64_t flow_id) const;

    rtmfplib::rtmfpstack_events* events = nullptr;
    bool open = false;
    bool released = false;
    std::string url;
    int connect_peer_calls = 0;
    std::uint64_t next_flow = 2;
    bytes far;
    bytes near;
    rtmfplib::stack_if::endpoint_record address{};
    std::vector<written_message> written;
    std::vector<std::uint64_t> closed_flows;
};

class RecordingStack : public rtmfplib::rtmfpstack {
public:
    rtmfplib::stack_interface_session* create_session() override;
    Message* create_message() override { return Message::create(); }
    std::uint64_t run(std::uint32_t*) override { return 0; }
    std::uint32_t poll(std::uint32_t*) override { return 0; }
    void stop() override {}
    void restart() override {}
    bool is_stopped() const override { return false; }
    std::uint32_t process_tasks(std::uint32_t*) override { return 0; }
    rtmfplib::stack_interface_session* create_session(std::uint32_t) override { return create_session(); }

    std::vector<std::unique_ptr<RecordingSession>> sessions;
};

// A lock that, like a plain mutex, must never be taken twice nor given back
// unheld; its misuses are counted instead of hanging the test.
class CheckingLock : public rtmfplib_client::client_lock {
public:
    void lock() override {
        if (held) ++misuses;
        held = true;
    }
    void unlock() override {
        if (!held) ++misuses;
        held = false;
    }
    bool held = false;
    int misuses = 0;
};

// Everything the user of the client objects is told, as text lines.
class EventLog : public rtmfplib_client::net_status_event {
public:
    void on_server_connection(int code) override;
    void on_peer_stream(rtmfplib_client::peer_stream2* stream, int code) override;
    void on_disconnected(rtmfplib_client::peer_stream2* stream, int code) override;

    // Names streams in the lines ("stream <name>"); others are "stream ?".
    std::vector<std::pair<rtmfplib_client::peer_stream2*, std::string>> names;
    std::vector<std::string> lines;
    // When set, an event that arrives with it held is noted as a line.
    const CheckingLock* lock = nullptr;
    // Every stream on_peer_stream named, in order.
    std::vector<rtmfplib_client::peer_stream2*> reported;
};

// A handler whose parameters are of the given kinds: 's' string, 'n'
// number, 'b' boolean, 'o' object (its "code" member, else its "x", as
// text). Each call is one line of its parameters as text, separated by '|'.
class InvokeLog : public rtmfplib_client::farpeer_invoke_handler {
public:
    explicit InvokeLog(std::string kinds) : kinds_(std::move(kinds)) {}
    unsigned param_count() override { return static_cast<unsigned>(kinds_.size()); }
    rtmfplib::amf::amf_type_base* assign_param(unsigned index, rtmfplib::amf::amf_value_pool* pool) override;
    void f(unsigned count, rtmfplib::amf::amf_type_base** values) override;

    std::vector<std::string> calls;

private:
    std::string kinds_;
    std::vector<std::unique_ptr<rtmfplib::amf::amf_type_base>> values_;
};

class RawLog : public rtmfplib_client::rawmessage_handler {
public:
    void on_raw_message(std::uint32_t timestamp, std::uint8_t type, std::uint32_t length,
                        const std::uint8_t* data) override;
    // "<type> <timestamp> <payload as text>"
    std::vector<std::string> messages;
};

// A stack message holding these bytes, as the stack hands one over.
rtmfplib::Message* message_of(const bytes& data);
bytes text_bytes(const std::string& text);
bytes cat(std::initializer_list<bytes> parts);
std::string hex(const bytes& data);

// Flash messages as a far end sends them.
bytes connect_result(const std::string& code, bool null_before_info = true, const std::string& name = "_result");
bytes amf3_command(const std::string& name, const bytes& arguments, bool null_object = true);
bytes amf3_data(const std::string& name, const bytes& arguments);
bytes amf0_string(const std::string& text);
bytes amf0_number(double value);
bytes amf0_bool(bool value);

}  // namespace clienttest
