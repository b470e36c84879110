#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "Flow.h"
#include "chunk_records.h"
#include "delayed_ack.h"

namespace rtmfplib {

class Message;

struct recv_entry {
    std::uint8_t fragment_control = 0;
    std::uint64_t sequence = 0;
    // Where the fragment's bytes stand in the flow's store, and how many.
    std::size_t at = 0;
    std::uint32_t length = 0;
    bool abandoned = false;
    // A place held for a fragment not received yet.
    bool missing = false;
};

// A message whose first fragment arrived in order; last is unknown until its
// last fragment did too.
struct message_span {
    std::uint64_t first = 0;
    std::uint64_t last = invalid_sequence();
};

// The acknowledgement a receive flow prepared, as the packet writer takes it.
struct prepared_ack {
    chunk::ack body;
    std::uint32_t size = 0;
};

// One flow of messages from the far end: fragments put back in order,
// messages reassembled, acknowledgements prepared.
class RecvFlow final : public Flow {
public:
    static constexpr std::uint32_t capacity = 16383;
    static constexpr std::int64_t linger_ms = 120000;
    static constexpr std::size_t housekeeping_at = 4096;
    // A store smaller than this is only emptied, never compacted.
    static constexpr std::size_t compact_above = 1 << 20;

    RecvFlow(const flow_params& params, const impl::clock_source& clock);
    ~RecvFlow() override;

    void on_user_data(const chunk::user_data& u);
    // The index of the entry the fragment filled, or all ones.
    std::uint64_t on_fragment(const chunk::user_data& u);
    void prepare_ack();
    void reject(std::uint16_t code);
    void request_ack();
    bool ack_now() const { return ack_now_; }
    bool ack_prepared() const { return ack_prepared_; }
    bool has_message() const;
    bool read_message(Message& m);
    bool first_message() const { return first_message_; }
    // Hands over the prepared acknowledgement; false when there is none.
    bool take_ack(prepared_ack& out);
    // Only when the prepared acknowledgement's body fits in room.
    bool write_ack(std::uint32_t room, prepared_ack& out);

    std::uint64_t next_seq() const { return next_seq_; }
    std::size_t entries() const { return recv_list_.size(); }

private:
    bool accept_options(const chunk::user_data& u);
    void complete_in_order();
    void fill_ack(prepared_ack& out);
    std::uint64_t first_kept() const { return recv_list_.empty() ? next_seq_ : recv_list_.front().sequence; }
    void housekeeping();
    void keep_bytes(recv_entry& entry, const std::uint8_t* data, std::uint32_t length);
    void drop_entries(std::size_t count);
    void trim_store();

    std::vector<std::uint64_t> received_;
    std::uint32_t ack_size_ = 0;
    std::uint64_t next_seq_ = 0;
    std::uint64_t final_seq_ = invalid_sequence();
    std::vector<recv_entry> recv_list_;
    // The bytes of the received fragments, appended as they come: one store
    // per flow instead of an allocation per fragment. Bytes read or dropped
    // are left in place until they are most of it.
    std::vector<std::uint8_t> store_;
    std::size_t live_bytes_ = 0;
    std::vector<recv_entry*> by_place_;
    std::vector<message_span> spans_;
    std::uint32_t delivered_ = 0;
    bool ack_now_ = false;
    bool ack_prepared_ = false;
    bool first_message_ = true;
};

// The receive flows of one session, and how many packets with flow chunks
// came since acknowledgements were last written.
class RecvFlows : public impl::flow_set<RecvFlow> {
public:
    RecvFlows() : flow_set<RecvFlow>(0) {}

    std::atomic<std::uint32_t> packets_since_ack{0};
    // Its entry in the timer stage is keyed by the set's ticket, whose
    // hosted flag says that an entry is waiting there.
    impl::delayed_ack delayed;
};

}  // namespace rtmfplib
