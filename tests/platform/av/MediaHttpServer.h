#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace avtest {

// Serves the files of a folder over HTTP on 127.0.0.1 and a free port, one
// thread per connection. A path can be made to break off or to go silent
// after some bytes of its body, as a failing network would.
class MediaHttpServer {
public:
    enum class Fault { None, CutOff, Silent };

    explicit MediaHttpServer(std::filesystem::path root);
    ~MediaHttpServer();

    // After `bytes` of the body: CutOff closes the connection although the
    // announced length is longer; Silent keeps it open and sends nothing.
    void setFault(const std::string& path, Fault fault, size_t bytes);
    std::string url(const std::string& path) const;

private:
    void acceptLoop();
    void serve(int connection);
    void finish(int connection);

    std::filesystem::path root_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<std::string, std::pair<Fault, size_t>> faults_;
    std::vector<int> connections_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace avtest
