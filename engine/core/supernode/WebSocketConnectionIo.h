#pragma once
#include "platform/foundation/Asio.h"

namespace core::supernode {

// The socket of a WebSocketConnection, shared with the server that accepts
// into it. Only the two sources include it.
class WebSocketConnectionIo {
public:
    explicit WebSocketConnectionIo(boost::asio::io_context& context) : socket(context) {}

    boost::asio::ip::tcp::socket socket;
};

}  // namespace core::supernode
