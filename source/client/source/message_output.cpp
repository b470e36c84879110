#include "message_output.h"

#include "decode_or_log.h"
#include "rtmfpstack.h"
#include "stream_adapt.h"

namespace rtmfplib_client {

bool write_client_message(rtmfplib::rtmfpstack& stack, rtmfplib::stack_interface_session& session,
                          std::uint64_t flow_id, std::uint32_t kind, const message_encoder& encode,
                          const char* fail_text) {
    rtmfplib::Message* message = stack.create_message();
    if (message == nullptr) return false;
    const bool encoded = decode_or_log(fail_text, [&] {
        rtmfplib::amf_message::rtmfp_message_stream_adapt adapt(*message);
        encode(adapt);
        adapt.commit();
    });
    if (!encoded) {
        message->release();
        return false;
    }
    // A refused message stays ours.
    if (session.write_message(flow_id, message, kind) != rtmfplib::RESULT_OK) {
        message->release();
        return false;
    }
    return true;
}

}  // namespace rtmfplib_client

namespace rtmfplib_client {

void message_releaser::operator()(rtmfplib::Message* message) const { message->release(); }

}  // namespace rtmfplib_client
