#pragma once
#include <cstdint>

// The first byte of the Flash messages the client objects exchange.
namespace rtmfplib_client {

constexpr std::uint8_t amf3_data_type = 0x0F;
constexpr std::uint8_t amf3_command_type = 0x11;
constexpr std::uint8_t amf0_command_type = 0x14;

}  // namespace rtmfplib_client
