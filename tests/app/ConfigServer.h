#pragma once
#include <memory>
#include <string>

#include "tests/support/LoopbackHttpServer.h"

namespace apptest {

// A loopback server that answers every request with one JSON body, and
// points the application's HTTP hosts at itself while it lives.
class ConfigServer {
public:
    explicit ConfigServer(std::string body);
    ~ConfigServer();
    void setBody(std::string body);
    nettest::LoopbackHttpServer& server() { return *server_; }

    // The configuration envelope for a version and a release flag (JSON
    // text, or "" to leave the flag out).
    static std::string configuration(const std::string& version, const std::string& release);

private:
    std::shared_ptr<std::string> body_;
    std::unique_ptr<nettest::LoopbackHttpServer> server_;
};

}  // namespace apptest
