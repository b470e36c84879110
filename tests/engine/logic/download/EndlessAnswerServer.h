#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace downloadtest {

// A server on 127.0.0.1 that answers every request with a head, a first
// part, and then one block again and again until the client lets go: a
// body without end. Each connection has a thread of its own, so that
// downloads running side by side are all served at once.
class EndlessAnswerServer {
public:
    // head: the status and header lines, without the empty line that ends them.
    EndlessAnswerServer(std::string head, std::string first, std::string block);
    ~EndlessAnswerServer();
    EndlessAnswerServer(const EndlessAnswerServer&) = delete;
    EndlessAnswerServer& operator=(const EndlessAnswerServer&) = delete;

    std::string url(const std::string& path) const;
    int connections() const { return connections_.load(); }

private:
    void Accept();
    void Answer(int connection);
    bool SendAll(int connection, const std::string& bytes);

    std::string answerStart_;
    std::string block_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> answering_;
};

// Bare deflate of a megabyte of zeros, flushed to a byte boundary without
// ending its stream and referring to no earlier byte: repeated, it is a
// deflate stream that never ends.
std::string EndlessDeflateBlock();
// A gzip member of text, made by zlib.
std::string Gzipped(const std::string& text);

}  // namespace downloadtest
