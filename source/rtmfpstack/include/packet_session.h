#pragma once
#include <cstdint>

#include "chunk_records.h"
#include "endpoint.h"
#include "rtmfp_ref.h"

namespace rtmfplib {

class Arena;
class Decryption;
class Encryption;
class OpenSession;
class Session;

namespace impl {

// What the packet path reads of a session: whether packets for it are opened
// with its own keys, which mode its far end writes, its open part's timing,
// where its packets go and how far its flows have sent.
class packet_session {
public:
    virtual ~packet_session() = default;

    // Open or closing: its packets carry its own keys.
    virtual bool is_alive() const = 0;
    virtual bool is_initiator() const = 0;
    // Null until the handshake produced keys.
    virtual Decryption* decryption() = 0;
    virtual Encryption* encryption() = 0;
    // Null until the session opened.
    virtual OpenSession* open_part() = 0;
    virtual endpoint far_endpoint() const = 0;
    virtual std::uint32_t far_session_id() const = 0;
    virtual counted_ref<Arena> arena() = 0;
    // What of the send flow an acknowledgement may name; one beyond the
    // highest sent is refused. All 0 for a flow that does not exist.
    virtual chunk::sent_span sent_sequences(std::uint64_t flow_id) const = 0;
    // The stack's own session behind this one; null for any other kind.
    // Asked for every packet, where a dynamic_cast would compare type names.
    virtual Session* as_session() { return nullptr; }
};

}  // namespace impl
}  // namespace rtmfplib
