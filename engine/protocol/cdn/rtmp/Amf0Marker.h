#pragma once
#include <cstdint>

namespace protocol::cdn::rtmp {

// AMF0 type markers.
enum Amf0Marker : uint8_t {
    kAmf0Number = 0x00,
    kAmf0Boolean = 0x01,
    kAmf0String = 0x02,
    kAmf0Object = 0x03,
    kAmf0Null = 0x05,
    kAmf0Undefined = 0x06,
    kAmf0Reference = 0x07,
    kAmf0EcmaArray = 0x08,
    kAmf0ObjectEnd = 0x09,
    kAmf0StrictArray = 0x0A,
    kAmf0Date = 0x0B,
    kAmf0LongString = 0x0C,
};

}  // namespace protocol::cdn::rtmp
