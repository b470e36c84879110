#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace nettest {

// An HTTP server on 127.0.0.1 and a free port that answers every request
// with a body of bodyBytes, written from one small buffer again and again,
// so that the process running it never holds the answer. The body comes
// with its Content-Length, or without one (the end of the connection ends
// it). It serves one connection at a time, on its own thread.
class LongAnswerServer {
public:
    LongAnswerServer(std::string contentType, uint64_t bodyBytes, bool announcesLength);
    ~LongAnswerServer();
    LongAnswerServer(const LongAnswerServer&) = delete;
    LongAnswerServer& operator=(const LongAnswerServer&) = delete;

    uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    // Body bytes the clients took, over every answer so far.
    uint64_t bodyBytesSent() const { return sent_.load(); }
    int answers() const { return answers_.load(); }

private:
    void serve();
    void answer(int connection);
    bool readHead(int connection);
    bool sendAll(int connection, const char* data, size_t size, bool body);

    std::string contentType_;
    uint64_t bodyBytes_;
    bool announcesLength_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<int> answers_{0};
    std::thread thread_;
};

}  // namespace nettest
