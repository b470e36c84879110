#pragma once
#include <cstdint>
#include <streambuf>
#include <string>

#include "amf.h"
#include "byte_reader.h"

// One-value readers and writers, and the mixed AMF0/AMF3 helpers that
// handle the switch marker 0x11.
namespace rtmfplib::amf {

class amf_writer {
public:
    explicit amf_writer(std::streambuf& out) : out_(out) {}
    void set_version(int version) { version_ = version; }  // 0 means AMF0, anything else AMF3
    void write(const amf_type_base& value);

private:
    int version_ = 3;
    std::streambuf& out_;
};

class amf_reader {
public:
    amf_reader(const std::uint8_t* begin, const std::uint8_t* end) : begin_(begin), end_(end) {}
    void set_version(int version) { version_ = version; }
    // Reads one value; on a failure the position stays where it was.
    void read(amf_type_base& value);
    // Reads one value only when its marker fits.
    void try_read(amf_type_base& value);
    const std::uint8_t* begin() const { return begin_; }

private:
    byte_reader cursor() const;

    int version_ = 3;
    const std::uint8_t* begin_;
    const std::uint8_t* end_;
};

class amf0_object_writer {
public:
    explicit amf0_object_writer(std::streambuf& out) : out_(out) {}
    void begin();
    void put_name(const std::string& name);
    void put_value(const amf_type_base& value);
    void end();

private:
    std::streambuf& out_;
};

void amf0_begin_object(std::streambuf& out);
void amf0_put_name(std::streambuf& out, const std::string& name);
void amf0_end_object(std::streambuf& out);

// Reads when the marker fits; a marker that turns out wrong gives the bytes
// back. The caller looks at the value to see whether it was read.
void amf0_try_read(byte_reader& reader, amf_type_base& value);

class amf_input {
public:
    explicit amf_input(byte_reader& reader, bool already_amf3 = false) : reader(reader), amf3(already_amf3) {}
    bool skip_amf3_switch();
    void try_read(amf_type_base& value);

    byte_reader& reader;
    bool amf3;
};

class amf_output {
public:
    explicit amf_output(std::streambuf& out, bool already_amf3 = false) : out(out), amf3(already_amf3) {}
    void write(const amf_type_base& value);

    std::streambuf& out;
    bool amf3;
};

}  // namespace rtmfplib::amf
