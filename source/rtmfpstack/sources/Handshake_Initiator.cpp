#include "Handshake_Initiator.h"

#include <glog/logging.h>

#include "Handshake.h"
#include "Session.h"
#include "chunk_tasks.h"

namespace rtmfplib::impl {

bool Handshake_Initiator::begin(Session& session, task::handshake_out& out) {
    by_tag_.insert(session.hs_tag(), session);
    return session.hs() && session.hs()->fill_out_task(out, false);
}

Session* Handshake_Initiator::session_for(const std::vector<std::uint8_t>& tag_echo) {
    Session* session = by_tag_.find(tag_echo);
    if (session && !session->hs()) {
        LOG(WARNING) << "Could not find handshake in this session";
        return nullptr;
    }
    return session;
}

bool Handshake_Initiator::on_rhello(const chunk::rhello& record, const endpoint& source, task::handshake_out& out,
                                    Session** answered) {
    Session* session = session_for(record.tag_echo);
    if (!session || !session->hs()->on_rhello(record, source)) return false;
    by_tag_.erase(session->hs_tag());
    session->adopt_peer_tag();
    if (by_tag_.find(session->hs_tag())) {
        LOG(WARNING) << "Session duplicate";
        // The key belongs to the other session: this one must never take
        // that session's entry with it when it is removed.
        session->set_hs_tag({});
        session->close(Session::duplicate_reason);
        return false;
    }
    by_tag_.insert(session->hs_tag(), *session);
    if (answered) *answered = session;
    return session->hs()->fill_out_task(out, false);
}

bool Handshake_Initiator::on_redirect(const chunk::redirect& record, task::handshake_out& out, Session** answered) {
    Session* session = session_for(record.tag_echo);
    if (answered) *answered = session;
    return session && session->hs()->on_redirect(record) && session->hs()->fill_out_task(out, false);
}

bool Handshake_Initiator::on_rikeying(Session* session, const chunk::rikeying& record) {
    if (!session) {
        LOG(WARNING) << "Could not find associated session to open";
        return false;
    }
    if (!session->hs()) {
        LOG(WARNING) << "Could not find handshake for RIKeying";
        return false;
    }
    if (!session->hs()->on_rikeying(record)) return false;
    open_session(*session);
    return true;
}

}  // namespace rtmfplib::impl
