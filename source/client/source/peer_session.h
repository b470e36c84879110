#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtmfpstack.h"

// All streams between this end and one far peer over one RTMFP session: it
// routes the session's flows to its streams, answers a far peer's "play"
// through the listener of that name, and tells the streams how the session
// went. The user of the library never sees it.
namespace rtmfplib_client {

class client_lock;
class client_lock_guard;
class peer_statistics;
class peer_statistics_impl;
class peer_stream_impl;
class server_connection_impl;

class peer_session final : public rtmfplib::rtmfpstack_events, public std::enable_shared_from_this<peer_session> {
public:
    // A session this end opens to play from a far peer; connect_peer is the
    // caller's next step. Held only by the streams that play through it.
    static std::shared_ptr<peer_session> open_for_play(const std::shared_ptr<server_connection_impl>& connection);
    // A session a far peer opened through the server; it holds itself until
    // its first stream exists.
    static void accept_incoming(const std::shared_ptr<server_connection_impl>& connection,
                                rtmfplib::stack_interface_session* session);
    // The session with that 32-byte far peer id, or none. Under the
    // connection's lock.
    static std::shared_ptr<peer_session> find(server_connection_impl& connection, const std::uint8_t* far_id);

    peer_session(const std::shared_ptr<server_connection_impl>& connection, rtmfplib::stack_interface_session* session,
                 bool connected);
    ~peer_session() override;
    peer_session(const peer_session&) = delete;
    peer_session& operator=(const peer_session&) = delete;

    // rtmfpstack_events of the stack session
    bool on_incoming(const rtmfplib::stack_if::endpoint_record* endpoint, const std::uint8_t* far_id,
                     rtmfplib::stack_interface_session* session) override;
    void on_connected(std::uint32_t code) override;
    void on_closed(std::uint32_t code) override;
    void on_flow_closed(std::uint32_t code, std::uint64_t flow_id) override;
    void on_flow_opened(std::uint64_t flow_id, std::int32_t* kind) override;
    void on_message(std::uint64_t flow_id, rtmfplib::Message* message, std::uint32_t code) override;
    void on_written(std::uint64_t flow_id, std::uint32_t code) override;

    rtmfplib::stack_interface_session& stack_session() const { return *session_; }
    server_connection_impl& connection() const { return *connection_; }
    client_lock* lock() const;
    bool is_connected() const { return connected_; }
    // Null until the session is open.
    peer_statistics* statistics() const;

    // Under the lock: a new flow for a stream this end plays under name;
    // true in duplicate when the session already had a stream of that name.
    std::uint64_t add_played_stream(peer_stream_impl* stream, const std::string& name, bool& duplicate);
    // Under the lock: routes the flow to the stream, replacing another one.
    void map_stream_flow(std::uint64_t flow_id, peer_stream_impl* stream);
    // Under the lock: forgets the flow and, for a played stream, one use of
    // its name.
    void remove_stream(std::uint64_t flow_id, const std::string* played_name);

private:
    struct held_stream;

    // The streams routed now, each held for the duration of a walk that
    // calls into the user.
    std::vector<held_stream> routed_streams() const;
    bool still_routed(const peer_stream_impl* stream) const;
    void report_far_close(peer_stream_impl& stream, std::uint32_t code, client_lock_guard& guard);
    void handle_stream_message(peer_stream_impl& stream, const rtmfplib::Message& message, client_lock_guard& guard);
    void handle_play_answer(peer_stream_impl& stream, const rtmfplib::Message& message, client_lock_guard& guard);
    void handle_new_flow(std::uint64_t flow_id, const rtmfplib::Message& message, client_lock_guard& guard);

    rtmfplib::stack_interface_session* session_;
    std::shared_ptr<server_connection_impl> connection_;
    std::map<std::uint64_t, peer_stream_impl*> stream_flows_;
    std::map<std::string, int> stream_names_;
    bool connected_;
    std::shared_ptr<peer_session> self_ref_;
    std::unique_ptr<peer_statistics_impl> statistics_;
};

}  // namespace rtmfplib_client
