#include "command_encoding.h"

#include "amfvalues.h"
#include "messages.h"

namespace rtmfplib_client {

void encode_amf3_command(std::streambuf& out, const std::string& name, std::uint32_t timestamp) {
    rtmfplib::amf_message::amf_msg_type17 header;
    header.name = name;
    header.timestamp = timestamp;
    header.encode(out);
    rtmfplib::amf::amf_null().amf0_serialize(out);
}

}  // namespace rtmfplib_client
