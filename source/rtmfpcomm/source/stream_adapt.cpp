#include "stream_adapt.h"

#include <algorithm>
#include <cstring>

namespace rtmfplib::amf_message {

namespace {
constexpr std::size_t initial_size = 1024;
}

rtmfp_message_stream_adapt::rtmfp_message_stream_adapt(Message& message) : message_(message) {
    if (message_.size() < initial_size) message_.resize(initial_size);
    char* start = reinterpret_cast<char*>(message_.buffer());
    setp(start, start + message_.size());
}

void rtmfp_message_stream_adapt::grow(std::size_t extra) {
    const std::size_t used = used_size();
    message_.resize(message_.size() + extra);
    char* start = reinterpret_cast<char*>(message_.buffer());
    setp(start, start + message_.size());
    pbump(static_cast<int>(used));
}

std::streamsize rtmfp_message_stream_adapt::xsputn(const char* bytes, std::streamsize n) {
    const auto count = static_cast<std::size_t>(n);
    const std::size_t size = message_.size();
    if (used_size() + count > size) grow(std::max(used_size() + count - size, size / 2));
    std::memcpy(pptr(), bytes, count);
    pbump(static_cast<int>(n));
    return n;
}

rtmfp_message_stream_adapt::int_type rtmfp_message_stream_adapt::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return 0;
    grow(message_.size() / 2);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

void rtmfp_message_stream_adapt::commit() { message_.resize(used_size()); }

}  // namespace rtmfplib::amf_message
