#include "PeerTool.h"

#include <glog/logging.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "DigestLog.h"
#include "IdleWait.h"
#include "JsonLine.h"
#include "LocalPorts.h"
#include "platform/foundation/Hex.h"

namespace {

using rtmfplib::Message;
using rtmfplib::stack_interface_session;

// The flow kind of the tool's flows (a fixed signature).
constexpr std::uint32_t flow_kind = 2;

volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

// A fast generator of message content (wyrand).
class content_random {
public:
    explicit content_random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ += 0xa0761d6478bd642fULL;
        const unsigned __int128 product = static_cast<unsigned __int128>(state_) * (state_ ^ 0xe7037ed1a0b428dbULL);
        return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
    }

private:
    std::uint64_t state_;
};

}  // namespace

// Echoes every message of a peer session back on the return flow of the
// flow it came on.
class PeerTool::EchoSession : public rtmfplib::rtmfpstack_events {
public:
    EchoSession(stack_interface_session* session, DigestLog& digests, bool echo)
        : session_(session), digests_(digests), echo_(echo) {}
    ~EchoSession() override { session_->release(); }

    void on_message(std::uint64_t flow_id, Message* message, std::uint32_t) override {
        if (!echo_) {
            digests_.add(flow_id, message);
            return;
        }
        message->add_ref();
        digests_.add(flow_id, message);
        const bool first = answered_.insert(flow_id).second;
        if (session_->write_message(flow_id, message, first ? flow_kind : 0u) != 0) message->release();
    }
    void on_closed(std::uint32_t code) override { JsonLine("peer_closed").add("code", code).print(); }
    void on_flow_opened(std::uint64_t flow_id, std::int32_t* kind) override {
        JsonLine("flow_opened").add("flow", flow_id).add("kind", kind ? *kind : -1).print();
    }

private:
    stack_interface_session* session_;
    DigestLog& digests_;
    // Otherwise the messages are only taken.
    bool echo_;
    std::set<std::uint64_t> answered_;
};

PeerTool::PeerTool(PeerOptions options)
    : options_(std::move(options)),
      random_(options_.seed),
      digests_(options_.command == "listen" && usable_processors() >= 3) {
    rtmfplib::set_log_sink(&log_);
    // Retransmissions and back-offs are logged at these verbose levels.
    FLAGS_v = std::getenv("RTMFP_PEER_VERBOSE") ? std::atoi(std::getenv("RTMFP_PEER_VERBOSE")) : 3;
    std::uint32_t version = 1, generation = 1, mode = 0;
    stack_ = rtmfplib::create_rtmfpstack(&version, &generation, &mode);
}

PeerTool::~PeerTool() {
    echoes_.clear();
    for (Message* m : expected_) m->release();
    if (peer_) peer_->release();
    if (server_) server_->release();
    if (stack_) rtmfplib::destroy_rtmfpstack(stack_);
    rtmfplib::remove_log_sink(&log_);
}

int PeerTool::run() {
    if (!stack_) {
        JsonLine("error").add("reason", "no stack").print();
        return 2;
    }
    std::signal(SIGTERM, request_stop);
    std::signal(SIGINT, request_stop);
    server_ = stack_->create_session();
    server_->set_event_handler(this);
    if (server_->connect(options_.url.c_str()) != 0) {
        JsonLine("error").add("reason", "connect refused").print();
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto give_up = start + std::chrono::duration<double>(options_.timeout_s);
    while (!stop_requested && !failed_ && !finished() && std::chrono::steady_clock::now() < give_up) {
        std::uint32_t error = 0;
        const std::uint32_t ran = stack_->poll(&error);
        if (ran == 0) digests_.idle();
        idle_.after_poll(ran);
    }
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    const double transfer_seconds = writer_ ? std::chrono::duration<double>(end - writing_since_).count() : 0.0;
    if (finished() && writer_) close_flow();
    // A receiver's last acknowledgement may still wait for its delay, or be
    // lost: the sender then sends its last fragments again after its
    // time-out, and a receiver gone by then leaves it waiting for ever.
    if (finished() && options_.receive != 0) poll_until_quiet(std::chrono::seconds(1), std::chrono::seconds(15));
    if (options_.command == "listen") {
        digests_.drain();
        JsonLine("stopped")
            .add("naks", log_.naks)
            .add("backoffs", log_.backoffs)
            .add("window_cuts", log_.window_cuts)
            .add("queue_cuts", log_.queue_cuts)
            .add("resends", log_.resends)
            .add("socket_drops", udp_socket_drops())
            .add("cpu_s", process_cpu_s())
            .add("idle_s", idle_.spinning_s())
            .print();
        return 0;
    }
    digests_.drain();
    print_summary(seconds, transfer_seconds);
    return succeeded() ? 0 : 1;
}

// Ends the flow (and the return flow that answered it) and waits a little for
// the stack to say so, so the far end sees the flow end before the session.
void PeerTool::close_flow() {
    writer_->close_flow(flow_);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!flow_closed_ && std::chrono::steady_clock::now() < give_up) {
        std::uint32_t error = 0;
        if (stack_->poll(&error) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The far end's acknowledgement of the close.
    poll_for(std::chrono::milliseconds(300));
}

void PeerTool::poll_for(std::chrono::milliseconds period) {
    const auto settle = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < settle) {
        std::uint32_t error = 0;
        if (stack_->poll(&error) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void PeerTool::poll_until_quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) {
    const auto give_up = std::chrono::steady_clock::now() + longest;
    auto quiet_since = std::chrono::steady_clock::now();
    for (auto now = quiet_since; now - quiet_since < quiet && now < give_up; now = std::chrono::steady_clock::now()) {
        std::uint32_t error = 0;
        if (stack_->poll(&error) != 0)
            quiet_since = std::chrono::steady_clock::now();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool PeerTool::finished() const {
    if (options_.command == "listen") return false;
    if (options_.receive != 0) return received_ >= options_.receive;
    if (options_.one_way) return written_total_ >= options_.messages;
    return echoed_ == options_.messages && written_total_ >= options_.messages;
}

bool PeerTool::succeeded() const {
    if (options_.receive != 0) return finished();
    return finished() && mismatches_ == 0 && written_ok_ == options_.messages && written_total_ == written_ok_;
}

void PeerTool::print_summary(double seconds, double transfer_seconds) {
    JsonLine("summary")
        .add("ok", succeeded())
        .add("sent", sent_)
        .add("echoed", echoed_)
        .add("received", received_)
        .add("mismatches", mismatches_)
        .add("bytes", bytes_sent_)
        .add("written_ok", written_ok_)
        .add("written_total", written_total_)
        .add("naks", log_.naks)
        .add("backoffs", log_.backoffs)
        .add("window_cuts", log_.window_cuts)
        .add("queue_cuts", log_.queue_cuts)
        .add("resends", log_.resends)
        .add("socket_drops", udp_socket_drops())
        .add("time_s", seconds)
        .add("transfer_s", transfer_seconds)
        .add("cpu_s", process_cpu_s())
        .add("idle_s", idle_.spinning_s())
        .print();
}

void PeerTool::on_connected(std::uint32_t code) {
    if (code != 0) {
        JsonLine("connect_failed").add("code", code).print();
        failed_ = true;
        return;
    }
    if (server_ && server_->is_open() && (!peer_ || peer_->inner_state() < stack_interface_session::CONNECTING)) {
        server_open();
        return;
    }
    if (peer_ && peer_->is_open()) {
        JsonLine("peer_connected").print();
        start_writing(*peer_);
    }
}

void PeerTool::server_open() {
    const std::uint8_t* near = server_->near_id();
    const auto ports = local_udp_ports();
    const std::uint32_t buffer = options_.default_buffer ? keep_default_receive_buffers() : 0;
    JsonLine("connected")
        .add("peer_id", near ? foundation::Hex::encode(near, 32) : std::string())
        .add("local_port", ports.empty() ? 0u : std::uint32_t{ports.front()})
        .add("receive_buffer", buffer)
        .print();
    if (options_.command == "listen") {
        if (options_.register_with_server) register_with_server();
        return;
    }
    if (options_.command == "connect") {
        if (options_.receive == 0) start_writing(*server_);
        return;
    }
    const auto far = foundation::Hex::decode(options_.peer_id_hex);
    if (!far || far->size() != 32) {
        JsonLine("error").add("reason", "peer id is not 32 bytes of hex").print();
        failed_ = true;
        return;
    }
    peer_ = stack_->create_session();
    peer_->set_event_handler(this);
    if (peer_->connect_peer(server_, far->data()) != 0) {
        JsonLine("error").add("reason", "connect-peer refused").print();
        failed_ = true;
    }
}

void PeerTool::register_with_server() {
    static const char hello[] = "rtmfp-peer register";
    Message* m = stack_->create_message();
    m->resize(sizeof hello - 1);
    std::memcpy(m->buffer(), hello, sizeof hello - 1);
    if (server_->write_message(server_->new_flow_id(), m, flow_kind) != 0) m->release();
}

void PeerTool::start_writing(stack_interface_session& session) {
    writer_ = &session;
    writing_since_ = std::chrono::steady_clock::now();
    flow_ = session.new_flow_id();
    write_more();
}

// Random bytes made once from the run's seed; each message copies a run of
// them from a random place on. Making content must cost far less than
// sending it, or the tool measures itself, and a copy costs a fraction of
// drawing every byte anew.
void PeerTool::make_content_pool() {
    content_random content(random_());
    content_pool_.resize(content_pool_bytes / sizeof(std::uint64_t));
    for (auto& word : content_pool_) word = content.next();
}

Message* PeerTool::next_message() {
    if (content_pool_.empty()) make_content_pool();
    Message* m = stack_->create_message();
    const std::size_t size = 1 + random_() % options_.max_size;
    m->reserve(size);
    const auto* pool = reinterpret_cast<const std::uint8_t*>(content_pool_.data());
    std::size_t from = random_() % content_pool_bytes;
    for (std::size_t left = size; left != 0;) {
        const std::size_t run = std::min(left, content_pool_bytes - from);
        m->append(pool + from, run);
        left -= run;
        from = 0;
    }
    return m;
}

void PeerTool::write_more() {
    // One way, a message is done once the far end acknowledged all of it.
    const std::uint32_t& done = options_.one_way ? written_total_ : echoed_;
    while (writer_ && sent_ < options_.messages && sent_ - done < options_.window) {
        Message* m = next_message();
        // The stack does not change what it sends: the message itself is
        // what its echo must equal.
        m->add_ref();
        expected_.push_back(m);
        bytes_sent_ += m->size();
        if (options_.digests) {
            m->add_ref();
            digests_.add(flow_, m);
        }
        const std::uint32_t kind = sent_ == 0 ? flow_kind : 0u;
        if (writer_->write_message(flow_, m, kind) != 0) {
            m->release();
            JsonLine("error").add("reason", "write refused").add("index", sent_).print();
            failed_ = true;
            return;
        }
        ++sent_;
    }
}

void PeerTool::on_message(std::uint64_t flow_id, Message* message, std::uint32_t) {
    if (options_.command == "listen") {
        // A message on the server session (the listener's own register flow
        // answered): only logged.
        JsonLine("server_message")
            .add("flow", flow_id)
            .add("size", static_cast<std::uint64_t>(message->size()))
            .print();
        message->release();
        return;
    }
    if (options_.receive != 0) {
        ++received_;
        if (options_.digests)
            digests_.add(flow_id, message);
        else
            message->release();
        return;
    }
    if (expected_.empty()) {
        ++mismatches_;
    } else {
        Message* want = expected_.front();
        if (message->size() != want->size() || std::memcmp(message->data(), want->data(), want->size()) != 0) {
            ++mismatches_;
            JsonLine("mismatch").add("index", echoed_).add("size", static_cast<std::uint64_t>(message->size())).print();
        }
        want->release();
        expected_.pop_front();
    }
    ++echoed_;
    message->release();
    write_more();
}

void PeerTool::on_written(std::uint64_t flow_id, std::uint32_t code) {
    ++written_total_;
    if (options_.one_way && !expected_.empty()) {
        // Nothing comes back to compare with.
        expected_.front()->release();
        expected_.pop_front();
    }
    if (code == 0)
        ++written_ok_;
    else
        JsonLine("write_failed").add("flow", flow_id).add("code", code).print();
    if (options_.one_way) write_more();
}

void PeerTool::on_flow_closed(std::uint32_t code, std::uint64_t flow_id) {
    if (flow_id == flow_) flow_closed_ = true;
    JsonLine("flow_closed").add("flow", flow_id).add("code", code).print();
}

void PeerTool::on_closed(std::uint32_t code) {
    JsonLine("closed").add("code", code).print();
    if (options_.command != "listen") failed_ = true;
}

bool PeerTool::on_incoming(const rtmfplib::stack_if::endpoint_record*, const std::uint8_t* far_id,
                           stack_interface_session* session) {
    if (!options_.echo && !options_.one_way) return false;
    JsonLine("incoming").add("peer_id", far_id ? foundation::Hex::encode(far_id, 32) : std::string()).print();
    auto echo = std::make_unique<EchoSession>(session, digests_, !options_.one_way);
    session->set_event_handler(echo.get());
    echoes_.push_back(std::move(echo));
    return true;
}
