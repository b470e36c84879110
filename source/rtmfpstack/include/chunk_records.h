#pragma once
#include <cstdint>
#include <vector>

#include "endpoint.h"

// What the chunks of a packet say, read or to be written.
namespace rtmfplib::chunk {

using bytes = std::vector<std::uint8_t>;

enum chunk_type : std::uint8_t {
    type_ping = 0x01,
    type_session_close_request = 0x0C,
    type_forwarded_ihello = 0x0F,
    type_user_data = 0x10,
    type_next_user_data = 0x11,
    type_buffer_probe = 0x18,
    type_ihello = 0x30,
    type_iikeying = 0x38,
    type_ping_reply = 0x41,
    type_session_close_ack = 0x4C,
    type_ack_bitmap = 0x50,
    type_ack_ranges = 0x51,
    type_flow_exception = 0x5E,
    type_rhello = 0x70,
    type_redirect = 0x71,
    type_rikeying = 0x78,
    type_rhello_cookie_change = 0x79,
};

struct ihello {
    std::uint32_t epd_type = 0x0A;
    bytes epd_value;
    bytes tag;
};

struct forwarded_ihello {
    std::uint32_t epd_type = 0x0A;
    bytes epd_value;
    endpoint reply_address;
    bytes tag;
};

struct rhello {
    bytes tag_echo;
    bytes cookie;
    bytes responder_certificate;
};

struct redirect {
    bytes tag_echo;
    std::vector<endpoint> addresses;
};

struct iikeying {
    std::uint32_t initiator_session_id = 0;
    bytes cookie_echo;
    bytes initiator_certificate;
    bytes skic;
    bytes signature;
};

struct rikeying {
    std::uint32_t responder_session_id = 0;
    bytes skrc;
    bytes signature;
};

struct ack {
    std::uint64_t flow_id = 0;
    std::uint32_t buffer_blocks = 0;
    std::uint64_t cumulative_ack = 0;
    // Ascending, each above cumulative_ack + 1.
    std::vector<std::uint64_t> received;
};

// The sequence numbers of a send flow that an acknowledgement can still tell
// about: those above `acknowledged` (what the flow has already seen
// acknowledged) up to `highest` (the highest it has sent).
struct sent_span {
    std::uint64_t acknowledged = 0;
    std::uint64_t highest = 0;
};

struct flow_exception {
    std::uint64_t flow_id = 0;
    std::uint32_t exception = 0;
};

struct buffer_probe {
    std::uint64_t flow_id = 0;
};

struct user_data {
    enum option_flag : std::uint32_t {
        metadata_present = 0x1,
        return_flow_present = 0x2,
        // A mandatory option was not understood: the flow is to be refused.
        mandatory_unknown = 0x10000,
    };

    // 0 whole message, 1 first fragment, 2 last, 3 middle.
    std::uint8_t fragment_control = 0;
    bool has_options = false;
    bool abandon = false;
    bool final = false;
    std::uint32_t option_flags = 0;
    bytes metadata;
    std::uint64_t return_flow_id = 0;
    std::uint64_t flow_id = 0;
    std::uint64_t sequence = 0;
    std::uint32_t fsn_offset = 0;
    // Points into the packet: valid only while the packet is.
    const std::uint8_t* data = nullptr;
    std::uint32_t data_length = 0;
};

}  // namespace rtmfplib::chunk
