#pragma once
#include <string>

#include "platform/foundation/Asio.h"

namespace core::supernode {

// The address a server listens on: IPv6 first (with an optional "%scope"),
// then IPv4; false for anything else, never a silent fall-back to every
// interface. Only sources that use Asio already include it.
inline bool ParseListenAddress(const std::string& text, boost::asio::ip::address& address) {
    boost::system::error_code error;
    address = boost::asio::ip::make_address_v6(text, error);
    if (!error) return true;
    address = boost::asio::ip::make_address_v4(text, error);
    return !error;
}

}  // namespace core::supernode
