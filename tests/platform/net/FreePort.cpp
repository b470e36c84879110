#include "tests/platform/net/FreePort.h"

#include "platform/foundation/Asio.h"

namespace nettest {

uint16_t closedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

}  // namespace nettest
