#include "session_report.h"

#include <glog/logging.h>

#include <cstring>

#include "Arena.h"
#include "Handshake.h"
#include "Session.h"
#include "stack_if_tasks.h"

namespace rtmfplib::impl {
namespace {

stack_if::endpoint_record record_of(const endpoint& ep) {
    stack_if::endpoint_record record;
    std::memcpy(record.address, ep.address.data(), sizeof record.address);
    record.port = ep.port;
    record.ipv6 = ep.is_ipv6;
    return record;
}

template <class Bytes>
std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

bool fill_open_report(Session& session, stack_if::stacknotify_sessconn& report) {
    if (!session.hs()) {
        LOG(WARNING) << "Could not report session " << session.sid() << " before handshake object is released ";
        session.close(Session::failure_reason);
        return false;
    }
    const Handshake& hs = *session.hs();
    report.errcode = 0;
    report.session_id = session.sid();
    report.far_peer_id = text_of(hs.far_id());
    report.near_peer_id = text_of(hs.near_id());
    report.far_nonce = text_of(hs.far_component());
    report.near_nonce = text_of(hs.near_component());
    // Toward a server the user wants this end's own address; toward a peer,
    // the peer's.
    const bool own = session.by_url() && session.arena_ptr();
    report.endpoint = record_of(own ? session.arena_ptr()->local_endpoint() : session.far_endpoint());
    return true;
}

}  // namespace rtmfplib::impl
