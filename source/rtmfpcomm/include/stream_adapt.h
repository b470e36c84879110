#pragma once
#include <streambuf>

#include "rtmfp_message.h"

// A stream buffer that writes straight into a stack message, growing it by at
// least half its size when full; commit() trims what was not written.
namespace rtmfplib::amf_message {

class rtmfp_message_stream_adapt : public std::streambuf {
public:
    explicit rtmfp_message_stream_adapt(Message& message);
    void commit();

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize n) override;
    int_type overflow(int_type ch) override;

private:
    std::size_t used_size() const { return static_cast<std::size_t>(pptr() - pbase()); }
    void grow(std::size_t extra);

    Message& message_;
};

}  // namespace rtmfplib::amf_message
