#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Asio.h"

namespace supernodetest {

// A scripted HTTP peer on loopback for client tests: records every request
// (head and Content-Length body) and answers with the pieces the script
// returns, written one by one with a pause between them so each arrives in
// a receive of its own. The connection is closed after the last piece.
class HttpTestPeer {
public:
    using Script = std::function<std::vector<std::string>(const std::string& request)>;

    HttpTestPeer(boost::asio::io_context& context, Script script, int pauseMilliseconds = 0);
    ~HttpTestPeer();

    uint16_t port() const;
    const std::vector<std::string>& requests() const { return *requests_; }

private:
    struct Session;
    void Accept();

    boost::asio::io_context& context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    Script script_;
    int pauseMilliseconds_;
    std::shared_ptr<std::vector<std::string>> requests_;
};

}  // namespace supernodetest
