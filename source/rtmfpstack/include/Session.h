#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "endpoint.h"
#include "hosting_tasks.h"
#include "if_sess_visitor.h"
#include "packet_session.h"
#include "rtmfp_ref.h"
#include "rtmfp_timer.h"
#include "session_state.h"

namespace rtmfplib {

class Arena;
class Decryption;
class Encryption;
class Handshake;
class OpenSession;
class RecvFlows;
class SendFlows;
class dh_exchange;

// One RTMFP session as its handshake and its management see it: who it is,
// where its packets go, how far it got, and why it ended.
class Session : public impl::packet_session, public impl::hosting_session {
public:
    struct options {
        // Supplied by the interface (even) for sessions this end starts; 0
        // for a responder, which gets the next odd id (3, 5, 7 ...).
        std::uint32_t sid = 0;
        bool by_url = false;
        // The URL (by_url) or the far end's 32-byte peer id.
        std::vector<std::uint8_t> target;
        std::string host;
        std::uint16_t port = 0;
        // The odd id a responder takes; 0: the next of the process's count.
        std::uint32_t responder_sid = 0;
    };

    Session(const options& opts, const impl::clock_source& clock = impl::clock_source::steady());
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::uint32_t sid() const { return sid_; }
    bool is_initiator() const override { return initiator_; }
    bool by_url() const { return by_url_; }
    const std::vector<std::uint8_t>& target() const { return target_; }
    const std::string& host() const { return host_; }
    std::uint16_t far_hostport() const { return port_; }
    const impl::clock_source& clock() const { return clock_; }

    std::int32_t state() const { return state_.load(); }
    void set_state(std::int32_t state) { state_.store(state); }
    std::int32_t close_reason() const { return close_reason_.load(); }
    // Why a session ends: the user closed it, the far end stopped answering
    // or went away, or this end failed.
    static constexpr std::int32_t user_close_reason = 4;
    static constexpr std::int32_t failure_reason = 14;
    static constexpr std::int32_t far_gone_reason = 104;
    static constexpr std::int32_t duplicate_reason = 106;
    static constexpr std::int32_t timeout_reason = 110;

    // Records why the session ends. A session that never opened has failed;
    // an open one the user closes asks the far end first.
    void close(std::int32_t reason);
    // The far end asked to close an open session: false in any other state.
    bool notified_close();
    // After the RHello: the session is known by the far end's peer id (or,
    // toward a server, by this end's own).
    void adopt_peer_tag();
    // The far end acknowledged the close, or closed on its own.
    void closed();
    // Open or closing: packets and control chunks still concern it.
    bool is_alive() const override;
    Session* as_session() override { return this; }
    bool is_open() const;

    // The interface has been told that the session ended: it is told once.
    bool close_reported() const { return close_reported_.load(); }
    void mark_close_reported() { close_reported_.store(true); }
    // Out of the indexes and the arena's count; waits for its last user.
    bool removed() const { return removed_; }
    void set_removed(bool removed) { removed_ = removed; }

    // What the packet path reads of the session.
    Decryption* decryption() override { return decryption_.get(); }
    Encryption* encryption() override { return encryption_.get(); }
    OpenSession* open_part() override { return open_.get(); }
    OpenSession* open_part() const { return open_.get(); }
    endpoint far_endpoint() const override { return far_endpoint_; }
    void set_far_endpoint(const endpoint& ep) { far_endpoint_ = ep; }
    std::uint32_t far_session_id() const override { return far_sid_; }
    counted_ref<Arena> arena() override { return arena_ref_; }
    chunk::sent_span sent_sequences(std::uint64_t flow_id) const override;

    // What the timer stages read.
    std::int32_t hosting_state() const override { return state(); }
    bool has_supplied_id() const override { return initiator_; }
    std::int32_t flows_timer_remaining_ms() const override;

    // The session's flows of each direction; null until the first one.
    SendFlows* send_flows() const { return send_flows_.get(); }
    RecvFlows* recv_flows() const { return recv_flows_.get(); }
    // The same, made on first use.
    SendFlows& send_set();
    RecvFlows& recv_set();
    // The retransmission estimate its flows go by, in milliseconds.
    std::uint32_t erto_ms() const;
    // The smoothed round trip in milliseconds; below 0 before one was measured.
    std::int32_t srtt_ms() const;
    // The least round trip measured, in milliseconds; 0 before one was.
    std::uint32_t least_rtt_ms() const;

    // The interface session this one reports to (for a responder, first the
    // server session the peer came through). Filled from a source visitor as
    // every item's visitor is: none given drops it.
    void bind_interface(const Interface_Sess_Visitor* source);
    Interface_Sess_Visitor* iface() const { return iface_.get(); }

    std::uint32_t far_sid() const { return far_sid_; }
    void set_far_sid(std::uint32_t sid) { far_sid_ = sid; }
    // The key the handshake index holds the session under: the IHello tag,
    // then the far end's peer id.
    const std::vector<std::uint8_t>& hs_tag() const { return hs_tag_; }
    void set_hs_tag(std::vector<std::uint8_t> tag) { hs_tag_ = std::move(tag); }

    // The handshake's parts, made by the handshake steps and dropped when
    // the session opens or ends.
    dh_exchange* key_agreement() const { return key_agreement_.get(); }
    void set_key_agreement(std::unique_ptr<dh_exchange> agreement);
    Handshake* hs() const { return hs_.get(); }
    void set_hs(std::unique_ptr<Handshake> hs);
    void set_encryption(std::unique_ptr<Encryption> encryption);
    void set_decryption(std::unique_ptr<Decryption> decryption);
    void set_open_part(std::unique_ptr<OpenSession> open);
    // The arena whose sockets the session uses; the counted reference keeps
    // it while the session lives where the core owns both.
    Arena* arena_ptr() const { return arena_ptr_; }
    void set_arena_ptr(Arena* arena) { arena_ptr_ = arena; }
    const counted_ref<Arena>& arena_ref() const { return arena_ref_; }
    void set_arena_ref(counted_ref<Arena> arena) { arena_ref_ = std::move(arena); }

private:
    // Declared first so that they are destroyed last: the arena's count drops
    // only after the flows and the interface session are gone.
    bool removed_ = false;
    std::uint32_t far_sid_ = 0;
    std::vector<std::uint8_t> hs_tag_;
    std::unique_ptr<dh_exchange> key_agreement_;
    std::unique_ptr<Handshake> hs_;
    std::unique_ptr<Encryption> encryption_;
    std::unique_ptr<Decryption> decryption_;
    std::unique_ptr<OpenSession> open_;
    Arena* arena_ptr_ = nullptr;
    counted_ref<Arena> arena_ref_;
    const impl::clock_source& clock_;
    std::unique_ptr<SendFlows> send_flows_;
    std::unique_ptr<RecvFlows> recv_flows_;
    std::uint32_t sid_;
    bool initiator_;
    bool by_url_;
    std::vector<std::uint8_t> target_;
    std::string host_;
    std::uint16_t port_;
    std::atomic<std::int32_t> state_{S_UNKNOWN};
    std::atomic<std::int32_t> close_reason_{0};
    std::atomic<bool> close_reported_{false};
    endpoint far_endpoint_;
    struct visitor_release {
        void operator()(Interface_Sess_Visitor* v) const { v->release(); }
    };
    std::unique_ptr<Interface_Sess_Visitor, visitor_release> iface_;
};

}  // namespace rtmfplib
