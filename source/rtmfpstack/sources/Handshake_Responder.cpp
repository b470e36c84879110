#include "Handshake_Responder.h"

#include <glog/logging.h>

#include "Arena.h"
#include "Handshake.h"
#include "Session.h"
#include "rtmfp_crypt.h"

namespace rtmfplib::impl {
namespace {

constexpr std::int32_t accepts_peer_ids = 2;

bool names_this_end(const Arena& arena, std::uint32_t epd_type, const std::vector<std::uint8_t>& epd) {
    const std::int32_t required = epd_type == 0x0a ? 1 : accepts_peer_ids;
    return required == arena.accept_mode.load() && epd == arena.local_peer_id;
}

}  // namespace

Handshake_Responder::Handshake_Responder(session_set& sessions, handshake_index& by_tag, session_index& by_sid,
                                         const clock_source& clock)
    : sessions_(sessions), by_tag_(by_tag), by_sid_(by_sid), clock_(clock), cipher_(make_cookie_cipher()) {}

Handshake_Responder::~Handshake_Responder() = default;

std::optional<chunk::rhello> Handshake_Responder::answer_ihello(Arena& arena, const chunk::ihello& hello,
                                                                const endpoint& source) {
    if (!names_this_end(arena, hello.epd_type, hello.epd_value)) return std::nullopt;
    if (!answer_cap_.admit(source, clock_.now_ns())) {
        VLOG(3) << "No answer to an IHello from " << endpoint_to_string(source) << ": too many this second";
        return std::nullopt;
    }
    chunk::rhello answer;
    answer.tag_echo = hello.tag;
    answer.cookie = make_cookie(arena.cookies, *cipher_.encryption, source);
    answer.responder_certificate = arena.local_certificate;
    return answer;
}

std::optional<chunk::rhello> Handshake_Responder::answer_forwarded(Arena& arena, const chunk::forwarded_ihello& hello,
                                                                   const endpoint& from) {
    if (!(from == arena.server_endpoint)) return std::nullopt;
    return answer_ihello(arena, chunk::ihello{hello.epd_type, hello.epd_value, hello.tag}, hello.reply_address);
}

Handshake_Responder::keying_result Handshake_Responder::on_iikeying(Arena& arena, const chunk::iikeying& keying,
                                                                    const endpoint& source) {
    if (!check_cookie(arena.cookies, *cipher_.decryption, keying.cookie_echo, source)) return {};
    const auto digest = sha256(keying.initiator_certificate);
    const std::vector<std::uint8_t> far_id(digest.begin(), digest.end());
    if (Session* known = by_tag_.find(far_id)) {
        keying_result result;
        if (known->state() == S_OPENLINGER && known->far_endpoint() == source) {
            result.outcome = keying_result::repeat_rikeying;
            result.session = known;
        }
        return result;
    }
    Session* server = by_tag_.find(arena.local_peer_id);
    if (!server || !server->by_url()) {
        LOG(WARNING) << "Server session not found or not match";
        return {};
    }
    return create_session(arena, *server, keying, far_id, source);
}

Handshake_Responder::keying_result Handshake_Responder::create_session(Arena& arena, Session& server,
                                                                       const chunk::iikeying& keying,
                                                                       const std::vector<std::uint8_t>& far_id,
                                                                       const endpoint& source) {
    Session::options opts;
    opts.target = far_id;
    opts.responder_sid = next_responder_sid_;
    auto made = std::make_unique<Session>(opts, clock_);
    if (!prepare_handshake(*made, &arena, &server)) {
        LOG(WARNING) << "Handshake create failure";
        return {};
    }
    next_responder_sid_ += 2;
    // The server session's arena is this one: its reference serves both.
    made->set_arena_ref(server.arena_ref());
    made->bind_interface(server.iface());
    Session& session = sessions_.add(std::move(made));
    keying_result result;
    result.session = &session;
    result.check_in_ms = session.hs()->open_remaining_ms();
    // The lookup above found no entry for this peer id, so the insert cannot
    // meet one; it is not retried, so a stale entry can never loop here.
    by_tag_.insert(session.hs_tag(), session);
    by_sid_.insert(session.sid(), session);
    if (session.hs()->on_iikeying(keying, source)) {
        result.outcome = keying_result::created;
    } else {
        LOG(WARNING) << "Invalid IIKey, this session will be fail-lingered ";
        result.outcome = keying_result::failed;
    }
    return result;
}

}  // namespace rtmfplib::impl
