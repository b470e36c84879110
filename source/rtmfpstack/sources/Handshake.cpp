#include "Handshake.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

#include "Arena.h"
#include "Decryption.h"
#include "Encryption.h"
#include "OpenSession.h"
#include "Session.h"
#include "byte_reader.h"
#include "byte_writer.h"
#include "chunk_tasks.h"
#include "dh_exchange.h"
#include "packet_protection.h"
#include "rtmfp_crypt.h"
#include "rtmfp_generate.h"
#include "session_timeouts.h"

namespace rtmfplib {
namespace {

constexpr std::uint8_t dh_group = 2;
constexpr std::uint8_t signature_x = 0x58;
constexpr std::uint32_t tag_size = 16;
constexpr std::uint32_t nonce_size = 64;

// Option types of certificates and session key components.
constexpr std::uint32_t opt_dh_public = 0x0d;
constexpr std::uint32_t opt_nonce = 0x0e;
constexpr std::uint32_t opt_hmac = 0x1a;
constexpr std::uint32_t opt_dh_group = 0x1d;
constexpr std::uint32_t opt_sequence = 0x1e;
// This stack's own: a one-byte value asks for the simple packet scheme.
constexpr std::uint32_t opt_simple_mode = 0x63;

std::int64_t handshake_ms() { return stack_timeouts::values().handshake_ms; }

Handshake::bytes random_vector(std::uint32_t n) {
    Handshake::bytes out(n);
    if (!random_bytes(out.data(), n)) LOG(WARNING) << "Handshake random bytes are not fresh";
    return out;
}

class option_list {
public:
    void add(std::uint32_t type, const Handshake::bytes& value) {
        std::uint8_t buffer[512];
        byte_writer writer(buffer, sizeof buffer);
        generate::put_option(writer, type, value);
        bytes_.insert(bytes_.end(), buffer, buffer + writer.written());
    }
    Handshake::bytes take() { return std::move(bytes_); }

private:
    Handshake::bytes bytes_;
};

bool same_endpoint(const endpoint& a, const endpoint& b) {
    return a.is_ipv6 == b.is_ipv6 && a.port == b.port && a.address == b.address;
}

}  // namespace

bool for_each_option(const std::vector<std::uint8_t>& list,
                     const std::function<void(std::uint32_t, const std::uint8_t*, std::uint32_t)>& visit) {
    try {
        byte_reader reader(list.data(), static_cast<std::uint32_t>(list.size()));
        while (reader.remaining() > 0) {
            const std::uint32_t length = reader.read_vlu32();
            if (length == 0) continue;
            if (length > reader.remaining()) return false;
            byte_reader option = reader;
            option.limit(length);
            reader.skip(length);
            const std::uint32_t type = option.read_vlu32();
            visit(type, option.current(), option.remaining());
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Handshake::Handshake(Session& session) : session_(session), resend_deadline_ns_(now_ns()), open_deadline_ns_(now_ns()) {
    if (session.is_initiator()) {
        tag_ = random_vector(tag_size);
        session.set_hs_tag(tag_);
        epd_ = session.target();
        if (session.by_url()) {
            epd_type_ = 0x0a;
            if (!epd_.empty() && epd_.back() == 0) epd_.pop_back();
            session.set_state(S_RESOLVING);
        } else {
            epd_type_ = 0x0f;
            open_deadline_ns_ = now_ns() + handshake_ms() * 1000000;
            candidates_.push_back(session.far_endpoint());
            session.set_state(S_IHELLO_SENT);
        }
        LOG(INFO) << "Initiator handshake for session " << session.sid() << " has been created";
        return;
    }
    resend_interval_ms_ = handshake_ms();
    resend_deadline_ns_ = open_deadline_ns_ = now_ns() + handshake_ms() * 1000000;
    const auto& target = session.target();
    std::copy_n(target.begin(), std::min<std::size_t>(target.size(), far_id_.size()), far_id_.begin());
    session.set_hs_tag(target);
    LOG(INFO) << "Responder handshake for session " << session.sid() << " has been created";
}

Handshake::~Handshake() { LOG(INFO) << "Handshake for session " << session_.sid() << " has been released"; }

std::int64_t Handshake::now_ns() const { return session_.clock().now_ns(); }

std::int64_t Handshake::open_remaining_ms() const { return (open_deadline_ns_ - now_ns()) / 1000000; }
std::int64_t Handshake::resend_remaining_ms() const { return (resend_deadline_ns_ - now_ns()) / 1000000; }

Handshake::bytes Handshake::make_certificate(const dh_exchange& key_agreement) {
    // Sized once and filled in place: growing a one-byte vector with insert
    // makes g++ 12 warn of a copy past its end that cannot happen.
    const bytes& key = key_agreement.public_key();
    bytes value(1 + key.size());
    value[0] = static_cast<std::uint8_t>(key_agreement.group());
    std::copy(key.begin(), key.end(), value.begin() + 1);
    option_list list;
    list.add(opt_dh_group, value);
    return list.take();
}

// Both components offer packet HMACs and session sequence numbers on
// request.
Handshake::bytes Handshake::make_skic() const {
    const protection_offers offers = own_protection_offers();
    option_list list;
    list.add(opt_dh_group, {dh_group});
    list.add(opt_nonce, random_vector(nonce_size));
    list.add(opt_hmac, hmac_option_value(offers.hmac));
    list.add(opt_sequence, sequence_option_value(offers.sequence));
    return list.take();
}

Handshake::bytes Handshake::make_skrc(bool offer_mode) const {
    const protection_offers offers = own_protection_offers();
    option_list list;
    list.add(opt_hmac, hmac_option_value(offers.hmac));
    list.add(opt_sequence, sequence_option_value(offers.sequence));
    list.add(opt_nonce, random_vector(nonce_size));
    if (offer_mode) list.add(opt_simple_mode, {0x01});
    return list.take();
}

void Handshake::take_far_public(const bytes& options) {
    dh_exchange& agreement = *session_.key_agreement();
    for_each_option(options, [&](std::uint32_t type, const std::uint8_t* value, std::uint32_t length) {
        if ((type != opt_dh_public && type != opt_dh_group) || length <= 1) return;
        if (value[0] != agreement.group()) {
            LOG(ERROR) << "DH type " << static_cast<int>(value[0])
                       << " is not match with the initied type: " << agreement.group();
            return;
        }
        has_secret_ = agreement.compute_secret(value + 1, length - 1);
    });
}

void Handshake::read_crypto_mode(const bytes& component) {
    keys_.mode = 0;
    for_each_option(component, [&](std::uint32_t type, const std::uint8_t*, std::uint32_t length) {
        if (type == opt_simple_mode && length == 1) keys_.mode = 1;
    });
}

bool Handshake::agree_protection(const bytes& component) {
    protection_offers far;
    bool readable = true;
    for_each_option(component, [&](std::uint32_t type, const std::uint8_t* value, std::uint32_t length) {
        if (type != opt_hmac && type != opt_sequence) return;
        const auto offer = type == opt_hmac ? read_hmac_option(value, length) : read_sequence_option(value, length);
        if (!offer) readable = false;
        (type == opt_hmac ? far.hmac : far.sequence) = offer.value_or(protection_offer{});
    });
    const auto agreed = readable ? negotiate_protection(own_protection_offers(), far) : std::nullopt;
    if (!agreed) {
        LOG(WARNING) << "The far end's HMAC or sequence number options cannot be met";
        return false;
    }
    keys_.send = agreed->send;
    keys_.receive = agreed->receive;
    return true;
}

void Handshake::set_near_id(const bytes& peer_id) {
    if (peer_id.size() != near_id_.size()) {
        LOG(WARNING) << "Wrong near id size: " << peer_id.size();
        return;
    }
    std::copy(peer_id.begin(), peer_id.end(), near_id_.begin());
}

const Handshake::bytes& Handshake::near_component() const {
    return session_.is_initiator() ? iikeying_.skic : rikeying_.skrc;
}

bool Handshake::fill_out_task(task::handshake_out& out, bool advance) {
    switch (session_.state()) {
        case S_OPENLINGER: out.chunk = rikeying_; break;
        case S_KEYING_SENT: out.chunk = iikeying_; break;
        case S_IHELLO_SENT: out.chunk = chunk::ihello{epd_type_, epd_, tag_}; break;
        default: return false;
    }
    if (advance)
        on_resend_due();
    else
        restart_resend();
    return true;
}

void Handshake::restart_resend() {
    resend_interval_ms_ = stack_timeouts::values().hello_resend_ms;
    resend_deadline_ns_ = now_ns() + resend_interval_ms_ * 1000000;
}

void Handshake::on_resend_due() {
    if (session_.state() == S_IHELLO_SENT) {
        if (candidate_index_ > 1) {
            --candidate_index_;
            resend_deadline_ns_ = now_ns() + resend_interval_ms_ * 1000000;
            use_candidate();
            return;
        }
        candidate_index_ = static_cast<std::uint32_t>(candidates_.size());
        use_candidate();
    }
    resend_interval_ms_ *= 2;
    resend_deadline_ns_ = now_ns() + resend_interval_ms_ * 1000000;
}

void Handshake::use_candidate() {
    if (candidate_index_ == 0 || candidate_index_ > candidates_.size()) return;
    session_.set_far_endpoint(candidates_[candidate_index_ - 1]);
    VLOG(4) << "Session " << session_.sid() << " update addr to " << candidate_index_ << "("
            << endpoint_to_string(session_.far_endpoint()) << ")";
}

bool Handshake::on_resolved(const std::vector<endpoint>& resolved) {
    if (session_.state() != S_RESOLVING) return false;
    candidates_ = resolved;
    for (auto& candidate : candidates_) candidate.port = session_.far_hostport();
    candidate_index_ = static_cast<std::uint32_t>(candidates_.size());
    use_candidate();
    open_deadline_ns_ = now_ns() + handshake_ms() * 1000000;
    session_.set_state(S_IHELLO_SENT);
    return true;
}

bool Handshake::on_redirect(const chunk::redirect& record) {
    if (session_.state() != S_IHELLO_SENT || record.addresses.empty()) return false;
    const endpoint& last = record.addresses.back();
    if (std::any_of(candidates_.begin(), candidates_.end(), [&](const endpoint& c) { return same_endpoint(c, last); }))
        return false;
    VLOG(4) << "Session " << session_.sid() << " has redirect chunk";
    candidates_.insert(candidates_.end(), record.addresses.begin(), record.addresses.end());
    candidate_index_ = static_cast<std::uint32_t>(candidates_.size());
    use_candidate();
    return true;
}

bool Handshake::on_rhello(const chunk::rhello& record, const endpoint& source) {
    if (session_.state() != S_IHELLO_SENT) return false;
    far_id_ = sha256(record.responder_certificate);
    const auto& target = session_.target();
    if (!session_.by_url() && target.size() == far_id_.size() &&
        !std::equal(target.begin(), target.end(), far_id_.begin())) {
        LOG(INFO) << "Unmatch peerid with which attemping to connect, omit it";
        return false;
    }
    if (std::none_of(candidates_.begin(), candidates_.end(),
                     [&](const endpoint& c) { return same_endpoint(c, source); })) {
        LOG(INFO) << "RHello from unknown peer address, omit it " << endpoint_to_string(source);
        return false;
    }
    session_.set_far_endpoint(source);
    take_far_public(record.responder_certificate);
    iikeying_.cookie_echo = record.cookie;
    iikeying_.initiator_session_id = session_.sid();
    iikeying_.initiator_certificate = make_certificate(*session_.key_agreement());
    const auto own_id = sha256(iikeying_.initiator_certificate);
    if (session_.by_url()) {
        near_id_ = own_id;
    } else if (own_id != near_id_) {
        LOG(ERROR) << "Wrong local certificate lead to another peerid ";
        session_.set_state(S_OPEN_FAILED);
        return false;
    }
    iikeying_.skic = make_skic();
    iikeying_.signature = {signature_x};
    session_.set_state(S_KEYING_SENT);
    return true;
}

bool Handshake::on_iikeying(const chunk::iikeying& record, const endpoint& source) {
    take_far_public(record.initiator_certificate);
    if (!has_secret_) take_far_public(record.skic);
    if (!has_secret_) {
        LOG(ERROR) << "Could not find dh pub number from far end, quit";
        session_.set_state(S_OPEN_FAILED);
        return false;
    }
    read_crypto_mode(record.skic);
    if (!agree_protection(record.skic)) {
        session_.set_state(S_OPEN_FAILED);
        return false;
    }
    // The simple scheme is answered only where the settings allow it, so a
    // refused request leaves both ends on AES.
    if (!crypto_config().allow_simple_encryption) keys_.mode = 0;
    rikeying_.skrc = make_skrc(keys_.mode == 1);
    rikeying_.signature = {signature_x};
    far_component_ = record.skic;
    derive_session_keys(session_.key_agreement()->secret(), far_component_, rikeying_.skrc, keys_);
    rikeying_.responder_session_id = session_.sid();
    LOG(INFO) << "Responder handshake success for session " << session_.sid();
    session_.set_far_endpoint(source);
    session_.set_far_sid(record.initiator_session_id);
    return true;
}

bool Handshake::on_rikeying(const chunk::rikeying& record) {
    if (session_.state() != S_KEYING_SENT) return false;
    session_.set_far_sid(record.responder_session_id);
    if (!has_secret_) take_far_public(record.skrc);
    if (!has_secret_) {
        LOG(ERROR) << "Could not find dh pub number from far end, quit";
        return false;
    }
    read_crypto_mode(record.skrc);
    if (!agree_protection(record.skrc)) return false;
    far_component_ = record.skrc;
    derive_session_keys(session_.key_agreement()->secret(), far_component_, iikeying_.skic, keys_);
    LOG(INFO) << "Initiator handshake success for session " << session_.sid();
    return true;
}

bool prepare_handshake(Session& session, Arena* arena, Session* server) {
    session.set_key_agreement(std::make_unique<dh_exchange>());
    if (!session.by_url()) {
        if (!server || !server->key_agreement()) return false;
        if (!session.key_agreement()->generate(dh_group2_prime(), server->key_agreement())) return false;
        session.set_far_endpoint(server->far_endpoint());
    } else if (!session.key_agreement()->init(dh_group2_prime(), dh_group)) {
        return false;
    }
    session.set_arena_ptr(arena);
    session.set_hs(std::make_unique<Handshake>(session));
    if (!session.by_url() && arena) session.hs()->set_near_id(arena->local_peer_id);
    return true;
}

void open_session(Session& session) {
    const Handshake& hs = *session.hs();
    session.set_decryption(std::make_unique<Decryption>());
    session.set_encryption(std::make_unique<Encryption>());
    // A refused scheme leaves the default AES one; the far end's packets then
    // fail their checksum rather than travel under a weak key.
    if (!session.decryption()->assign(hs.keys()) || !session.encryption()->assign(hs.keys()))
        LOG(WARNING) << "Session " << session.sid() << " keeps AES: its far end asked for the simple scheme";
    if (session.by_url() && session.arena_ptr()) {
        Arena& arena = *session.arena_ptr();
        arena.local_certificate = hs.iikeying().initiator_certificate;
        arena.local_peer_id.assign(hs.near_id().begin(), hs.near_id().end());
        arena.server_endpoint = session.far_endpoint();
        arena.accept_mode.store(2);
    }
    session.set_state(session.is_initiator() ? S_OPEN : S_OPENLINGER);
    session.set_open_part(
        std::make_unique<OpenSession>(session.sid(), session.is_initiator(), SessionTimeouts{}, session.clock()));
}

}  // namespace rtmfplib
