#pragma once
#include <cstdint>

// Media messages of a peer stream that are passed on undecoded.
namespace rtmfplib_client {

class rawmessage_handler {
public:
    // length is the size of the payload at data; data is valid only during
    // the call.
    virtual void on_raw_message(std::uint32_t timestamp, std::uint8_t type, std::uint32_t length,
                                const std::uint8_t* data) = 0;

protected:
    ~rawmessage_handler() = default;
};

}  // namespace rtmfplib_client
