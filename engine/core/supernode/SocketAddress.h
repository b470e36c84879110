#pragma once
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

// "address:port", as log lines and peers' addresses show it.
inline std::string EndpointText(const boost::asio::ip::tcp::endpoint& endpoint) {
    return common::FormatString("%s:%u", endpoint.address().to_string().c_str(),
                                static_cast<unsigned>(endpoint.port()));
}

}  // namespace core::supernode
