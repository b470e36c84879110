#include "peer_listener_impl.h"

#include "client_lock_guard.h"
#include "peer_stream_impl.h"
#include "server_connection_impl.h"

namespace rtmfplib_client {

peer_listener_impl::~peer_listener_impl() {
    std::vector<peer_stream_impl*> unclaimed;
    {
        client_lock_guard guard(lock);
        unclaimed.swap(pending_);
    }
    // A stream's end takes the lock itself.
    for (peer_stream_impl* stream : unclaimed) stream->release();
    if (!connection_) return;
    client_lock_guard guard(connection_->current_lock());
    // A name that an earlier listener holds stays with it.
    auto mine = connection_->listeners.find(name_);
    if (mine != connection_->listeners.end() && mine->second == this) connection_->listeners.erase(mine);
}

void peer_listener_impl::listen(const char* name, server_connection* connection) {
    if (connection == nullptr || connection_) return;
    auto& server = static_cast<server_connection_impl&>(*connection);
    connection_ = server.shared_from_this();
    lock = server.current_lock();
    name_ = name ? name : "";
    client_lock_guard guard(lock);
    connection_->listeners.emplace(name_, this);
}

peer_stream2* peer_listener_impl::accept() {
    client_lock_guard guard(lock);
    if (pending_.empty()) return nullptr;
    peer_stream_impl* newest = pending_.back();
    pending_.pop_back();
    return newest;
}

void peer_listener_impl::open_incoming_stream(const std::shared_ptr<peer_session>& session, std::uint64_t flow_id) {
    peer_stream_impl* stream = peer_stream_impl::create(session, name_, flow_id, lock);
    stream->start_incoming();
    if (net_status_event* handler = event_handler) {
        handler->on_peer_stream(stream, 0);
        return;
    }
    client_lock_guard guard(lock);
    pending_.push_back(stream);
}

}  // namespace rtmfplib_client
