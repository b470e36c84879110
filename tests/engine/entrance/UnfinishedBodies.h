#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace entrancetest {

// Hostile clients on loopback, count at once for seconds: each announces a
// body of bodySize bytes and sends all of it but its last byte, as fast as
// the server takes it, reading and dropping whatever comes back. A client
// whose connection the server closes comes straight back on a new one.
class UnfinishedBodies {
public:
    UnfinishedBodies(const std::string& ip, int port, int count, size_t bodySize, int seconds);
    ~UnfinishedBodies();
    UnfinishedBodies(const UnfinishedBodies&) = delete;
    UnfinishedBodies& operator=(const UnfinishedBodies&) = delete;

    bool Finished() const { return finished_; }
    // Connections made, and those answered 413.
    int Connected() const { return connected_; }
    int Refused() const { return refused_; }

private:
    void Run(const std::string& ip, int port, int count, size_t bodySize, int seconds);

    std::atomic<bool> finished_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> connected_{0};
    std::atomic<int> refused_{0};
    std::thread thread_;
};

}  // namespace entrancetest
