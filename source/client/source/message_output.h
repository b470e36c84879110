#pragma once
#include <cstdint>
#include <functional>
#include <streambuf>

namespace rtmfplib {
class rtmfpstack;
class stack_interface_session;
}  // namespace rtmfplib

// Writes one message of the client objects: made by the stack, filled by the
// caller's encoder, then handed to the session on a flow. An encoding failure
// is logged with fail_text and nothing is written.
namespace rtmfplib_client {

using message_encoder = std::function<void(std::streambuf&)>;

// kind is the flow's kind for its first message, 0 for the ones after.
// false when nothing was written.
bool write_client_message(rtmfplib::rtmfpstack& stack, rtmfplib::stack_interface_session& session,
                          std::uint64_t flow_id, std::uint32_t kind, const message_encoder& encode,
                          const char* fail_text);

}  // namespace rtmfplib_client

namespace rtmfplib {
class Message;
}

namespace rtmfplib_client {

// A received message, released when the holder ends.
struct message_releaser {
    void operator()(rtmfplib::Message* message) const;
};

}  // namespace rtmfplib_client
