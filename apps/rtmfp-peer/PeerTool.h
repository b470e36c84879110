#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DigestLog.h"
#include "IdleWait.h"
#include "LogCounter.h"
#include "rtmfpstack.h"

// What the command line asked for.
struct PeerOptions {
    std::string command;  // connect, connect-peer or listen
    std::string url;
    std::string peer_id_hex;
    std::uint32_t messages = 100;
    std::uint32_t max_size = 1000;
    std::uint64_t seed = 1;
    bool echo = false;
    bool register_with_server = false;
    // A writer prints each written message's size and SHA-256.
    bool digests = false;
    // Messages written and not yet echoed, at most.
    std::uint32_t window = 32;
    // connect: write nothing, and wait for this many messages from the far
    // end on flows it opens.
    std::uint32_t receive = 0;
    double timeout_s = 300;
    // Leave the sockets the system's default receive queue, not the larger
    // one the stack asks for: the far end many deployed peers are.
    bool default_buffer = false;
    // The listener takes messages without echoing them, and a writer's
    // message is done once the far end acknowledged it.
    bool one_way = false;
};

// One run of the tool: a stack, a server session, and either the messages
// it writes and expects back, or the peers it echoes for.
class PeerTool : public rtmfplib::rtmfpstack_events {
public:
    explicit PeerTool(PeerOptions options);
    ~PeerTool() override;

    // The exit status: 0 only when the run did what it was asked to.
    int run();

    bool on_incoming(const rtmfplib::stack_if::endpoint_record* endpoint, const std::uint8_t* far_id,
                     rtmfplib::stack_interface_session* session) override;
    void on_connected(std::uint32_t code) override;
    void on_closed(std::uint32_t code) override;
    void on_message(std::uint64_t flow_id, rtmfplib::Message* message, std::uint32_t code) override;
    void on_written(std::uint64_t flow_id, std::uint32_t code) override;
    void on_flow_closed(std::uint32_t code, std::uint64_t flow_id) override;

private:
    class EchoSession;

    void server_open();
    void start_writing(rtmfplib::stack_interface_session& session);
    void write_more();
    // A new message of random size and content.
    rtmfplib::Message* next_message();
    void make_content_pool();
    bool finished() const;
    // Whether the run did what it was asked to.
    bool succeeded() const;
    // seconds since the run began, and since the first message was written.
    void print_summary(double seconds, double transfer_seconds);
    void register_with_server();
    void close_flow();
    // Keeps the stack going for a while, for what it still has to send.
    void poll_for(std::chrono::milliseconds period);
    // Keeps the stack going until nothing came or went for `quiet`, for at
    // most `longest`.
    void poll_until_quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds longest);

    PeerOptions options_;
    LogCounter log_;
    rtmfplib::rtmfpstack* stack_ = nullptr;
    rtmfplib::stack_interface_session* server_ = nullptr;
    rtmfplib::stack_interface_session* peer_ = nullptr;
    // The session messages go out on (the server's or the peer's).
    rtmfplib::stack_interface_session* writer_ = nullptr;
    std::uint64_t flow_ = 0;
    // When the first message was written: the session's handshake is over.
    std::chrono::steady_clock::time_point writing_since_{};
    std::mt19937_64 random_;
    static constexpr std::size_t content_pool_bytes = 1 << 20;
    std::vector<std::uint64_t> content_pool_;
    // The messages written and not yet echoed, one reference each.
    std::deque<rtmfplib::Message*> expected_;
    std::uint32_t sent_ = 0;
    std::uint64_t bytes_sent_ = 0;
    std::uint32_t echoed_ = 0;
    std::uint32_t received_ = 0;
    std::uint32_t mismatches_ = 0;
    std::uint32_t written_ok_ = 0;
    std::uint32_t written_total_ = 0;
    bool failed_ = false;
    bool flow_closed_ = false;
    DigestLog digests_;
    std::vector<std::unique_ptr<EchoSession>> echoes_;
    IdleWait idle_;
};
