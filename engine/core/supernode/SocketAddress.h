#pragma once
#include <charconv>
#include <string>

#include "engine/core/common/StringFormat.h"
#include "platform/foundation/Asio.h"

namespace core::supernode {

// Socket addresses as the servers and clients read and show them. Only
// sources that use Asio already include this.

// The address a server listens on: IPv6 first (with an optional "%scope"),
// then IPv4; false for anything else, never a silent fall-back to every
// interface.
inline bool ParseListenAddress(const std::string& text, boost::asio::ip::address& address) {
    boost::system::error_code error;
    address = boost::asio::ip::make_address_v6(text, error);
    if (!error) return true;
    address = boost::asio::ip::make_address_v4(text, error);
    return !error;
}

// "address:port", as log lines and peers' addresses show it. Every accepted
// client is named so: an IPv4 address is written straight from its four
// bytes, the same text inet_ntop gives without its cost.
inline std::string EndpointText(const boost::asio::ip::tcp::endpoint& endpoint) {
    const boost::asio::ip::address& address = endpoint.address();
    if (!address.is_v4()) {
        return common::FormatString("%s:%u", address.to_string().c_str(), static_cast<unsigned>(endpoint.port()));
    }
    // "255.255.255.255:65535" and room to spare.
    char text[24];
    char* end = text;
    for (const unsigned char byte : address.to_v4().to_bytes()) {
        if (end != text) *end++ = '.';
        end = std::to_chars(end, text + sizeof text, byte).ptr;
    }
    *end++ = ':';
    end = std::to_chars(end, text + sizeof text, endpoint.port()).ptr;
    return std::string(text, end);
}

}  // namespace core::supernode
