#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

namespace entrancetest {

// The tests' RTMFP rendezvous and Flash server (tests/rtmfp/rendezvous.py) as
// a child process on 127.0.0.1: its lines go to a file, and it ends when its
// input, held here, closes.
class RendezvousServer {
public:
    // Waits until the server says its port (port() stays 0 when it does not).
    explicit RendezvousServer(const std::filesystem::path& output);
    ~RendezvousServer();
    RendezvousServer(const RendezvousServer&) = delete;
    RendezvousServer& operator=(const RendezvousServer&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Lines() const;

private:
    bool ReadPort();

    std::filesystem::path output_;
    FILE* input_ = nullptr;
    int port_ = 0;
};

}  // namespace entrancetest
