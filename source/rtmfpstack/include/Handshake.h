#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "chunk_records.h"
#include "endpoint.h"
#include "session_keys.h"

namespace rtmfplib {

class Arena;
class Session;
class dh_exchange;

namespace task {
struct handshake_out;
}

// One session's handshake: what it sends and resends, what it accepts from
// the far end, the candidate addresses its IHello cycles over, and the keys
// it derives. Lives from the session's preparation until it opens.
class Handshake {
public:
    using bytes = std::vector<std::uint8_t>;

    explicit Handshake(Session& session);
    ~Handshake();
    Handshake(const Handshake&) = delete;
    Handshake& operator=(const Handshake&) = delete;

    // The option list a session presents: its Diffie-Hellman public key.
    static bytes make_certificate(const dh_exchange& key_agreement);

    void set_near_id(const bytes& peer_id);
    // Fills the message of the current state; false when none is due. With
    // advance it is a resend, else the resend timer starts over.
    bool fill_out_task(task::handshake_out& out, bool advance);
    void restart_resend();
    void on_resend_due();
    void use_candidate();

    bool on_resolved(const std::vector<endpoint>& resolved);
    bool on_redirect(const chunk::redirect& record);
    bool on_rhello(const chunk::rhello& record, const endpoint& source);
    bool on_iikeying(const chunk::iikeying& record, const endpoint& source);
    bool on_rikeying(const chunk::rikeying& record);

    // SKIC of an initiator, SKRC of a responder.
    const bytes& near_component() const;
    // Whole milliseconds, truncated toward zero; negative once passed.
    std::int64_t open_remaining_ms() const;
    std::int64_t resend_remaining_ms() const;
    std::int64_t resend_interval_ms() const { return resend_interval_ms_; }

    // Peer ids: SHA-256 of each end's certificate.
    const std::array<std::uint8_t, 32>& far_id() const { return far_id_; }
    const std::array<std::uint8_t, 32>& near_id() const { return near_id_; }
    // The far end's SKIC or SKRC, once it came.
    const bytes& far_component() const { return far_component_; }
    // The addresses an initiator's IHello cycles over.
    const std::vector<endpoint>& candidates() const { return candidates_; }
    // An initiator's tag, echoed by the responder.
    const bytes& tag() const { return tag_; }
    const chunk::iikeying& iikeying() const { return iikeying_; }
    const session_keys& keys() const { return keys_; }

private:
    std::int64_t now_ns() const;
    void take_far_public(const bytes& options);
    void read_crypto_mode(const bytes& component);
    // Sets what keys send and expect of HMACs and sequence numbers from the
    // far component's offers; false when they cannot be met.
    bool agree_protection(const bytes& component);
    bytes make_skic() const;
    bytes make_skrc(bool offer_mode) const;

    Session& session_;
    std::array<std::uint8_t, 32> far_id_{};
    std::array<std::uint8_t, 32> near_id_{};
    bytes far_component_;
    std::vector<endpoint> candidates_;
    // 1-based; 0 until a candidate is chosen.
    std::uint32_t candidate_index_ = 0;
    std::uint8_t epd_type_ = 0;
    bytes tag_;
    bytes epd_;
    chunk::iikeying iikeying_;
    chunk::rikeying rikeying_;
    session_keys keys_;
    bool has_secret_ = false;
    std::int64_t resend_interval_ms_ = 0;
    std::int64_t resend_deadline_ns_;
    std::int64_t open_deadline_ns_;
};

// Key pair, far endpoint and handshake record for a session about to start
// its handshake; a peer or responder session borrows its server session's
// key pair. false: the session cannot start.
bool prepare_handshake(Session& session, Arena* arena, Session* server);
// Gives the session its packet keys and its open part; a session to a server
// opens its arena to the peers that server introduces.
void open_session(Session& session);

// Calls visit(type, value) for each option of an option list; false when the
// list is malformed (the options before the fault have been visited).
bool for_each_option(const std::vector<std::uint8_t>& list,
                     const std::function<void(std::uint32_t, const std::uint8_t*, std::uint32_t)>& visit);

}  // namespace rtmfplib
