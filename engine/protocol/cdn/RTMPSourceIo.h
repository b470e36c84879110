#pragma once
#include <vector>

#include "platform/foundation/Asio.h"

namespace protocol::cdn {

// The sockets of one RTMP source, kept out of its header.
class RTMPSourceIo {
public:
    explicit RTMPSourceIo(boost::asio::io_context& ioService) : socket(ioService), resolver(ioService) {}

    boost::asio::ip::tcp::socket socket;
    boost::asio::ip::tcp::resolver resolver;
    std::vector<boost::asio::ip::tcp::endpoint> endpoints;
    size_t nextEndpoint = 0;
};

}  // namespace protocol::cdn
