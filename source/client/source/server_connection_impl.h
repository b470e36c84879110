#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "client_object_impl.h"
#include "invoke_handler_impl.h"
#include "rtmfpstack.h"
#include "server_connection.h"

// The connection to the rendezvous server: the connect command and its
// answer, the announcement of this end's addresses, calls both ways, and the
// peer sessions that far peers open through the server.
namespace rtmfplib_client {

class client_lock_guard;
class peer_listener_impl;
class peer_session;

class server_connection_impl final : public client_object_impl<server_connection_impl, server_connection>,
                                     public invoke_handler_impl,
                                     public rtmfplib::rtmfpstack_events {
public:
    // The connection's own flow to the server.
    static constexpr std::uint64_t command_flow = 1;

    explicit server_connection_impl(rtmfplib::rtmfpstack* stack);
    ~server_connection_impl() override;

    // server_connection
    void add_local_address(const char* address) override;
    void set_lock(client_lock* lock) override;
    int connect(const char* url) override;
    const std::uint8_t* local_peer_id() override;
    bool is_connected() override;
    peer_listener* create_listener() override;
    peer_stream2* create_stream() override;
    void register_handler(const char* name, farpeer_invoke_handler* handler) override;
    void call(const char* name, unsigned count, const rtmfplib::amf::amf_type_base* const* values) override;

    // rtmfpstack_events of the server session
    bool on_incoming(const rtmfplib::stack_if::endpoint_record* endpoint, const std::uint8_t* far_id,
                     rtmfplib::stack_interface_session* session) override;
    void on_connected(std::uint32_t code) override;
    void on_closed(std::uint32_t code) override;
    void on_flow_closed(std::uint32_t code, std::uint64_t flow_id) override;
    void on_flow_opened(std::uint64_t flow_id, std::int32_t* kind) override;
    void on_message(std::uint64_t flow_id, rtmfplib::Message* message, std::uint32_t code) override;
    void on_written(std::uint64_t flow_id, std::uint32_t code) override;

    rtmfplib::rtmfpstack& stack() const { return *stack_; }
    rtmfplib::stack_interface_session* server_session() const { return server_session_; }

    // Filled by listen() and emptied by each listener's end; not owned.
    std::map<std::string, peer_listener_impl*> listeners;
    // Each session adds itself when made and removes itself at its end.
    std::list<peer_session*> peer_sessions;

private:
    void write_connect_command();
    void write_peer_info();
    void handle_connect_answer(const rtmfplib::Message& message, client_lock_guard& guard);

    rtmfplib::rtmfpstack* stack_;
    rtmfplib::stack_interface_session* server_session_ = nullptr;
    std::vector<std::string> local_addresses_;
    std::string url_;
    bool connected_ = false;
};

}  // namespace rtmfplib_client
