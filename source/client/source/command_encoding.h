#pragma once
#include <cstdint>
#include <streambuf>
#include <string>

// The head of every AMF3 command the client objects send: the command's
// name, transaction id 0 and a null command object; arguments follow.
namespace rtmfplib_client {

void encode_amf3_command(std::streambuf& out, const std::string& name, std::uint32_t timestamp = 0);

}  // namespace rtmfplib_client
