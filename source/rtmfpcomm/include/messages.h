#pragma once
#include <array>
#include <cstdint>
#include <streambuf>
#include <string>

#include "byte_reader.h"

// The headers of the Flash messages carried in RTMFP flows: AMF0 command
// (0x14), AMF3 command (0x11) and AMF3 data (0x0F). The arguments follow the
// header and are read and written by the user of the header.
namespace rtmfplib::amf_message {

class amf_msg_base {
public:
    virtual void decode(byte_reader& reader) = 0;
    virtual void encode(std::streambuf& out) const = 0;

    std::int32_t amf_version = 3;  // how the arguments are encoded; not framed
    std::uint32_t timestamp = 0;
    std::string name;

protected:
    ~amf_msg_base() = default;
};

class amf_callback_msg : public amf_msg_base {
public:
    std::array<std::uint8_t, 8> transaction_id{};  // the AMF0 number's wire bytes
    std::string application = "Application";

protected:
    ~amf_callback_msg() = default;
};

class amf_msg_type20 final : public amf_callback_msg {
public:
    void decode(byte_reader& reader) override;
    void encode(std::streambuf& out) const override;
};

class amf_msg_type17 final : public amf_callback_msg {
public:
    void decode(byte_reader& reader) override;
    void encode(std::streambuf& out) const override;
};

class amf_msg_type15 final : public amf_msg_base {
public:
    void decode(byte_reader& reader) override;
    void encode(std::streambuf& out) const override;
};

}  // namespace rtmfplib::amf_message
