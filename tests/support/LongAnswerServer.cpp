#include "tests/support/LongAnswerServer.h"

#include "tests/support/FreePort.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace nettest {

namespace {

// How often a waiting server looks whether it is to stop.
constexpr int kStopCheckMilliseconds = 50;
constexpr size_t kSlice = 64 * 1024;
constexpr size_t kMaxHead = 64 * 1024;

bool waitFor(int fd, short events, const std::atomic<bool>& stopping) {
    pollfd watched{fd, events, 0};
    while (!stopping.load()) {
        int ready = poll(&watched, 1, kStopCheckMilliseconds);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

}  // namespace

LongAnswerServer::LongAnswerServer(std::string contentType, uint64_t bodyBytes, bool announcesLength)
    : contentType_(std::move(contentType)), bodyBytes_(bodyBytes), announcesLength_(announcesLength) {
    listener_ = testsupport::listenOnLoopback(port_);
    if (listener_ < 0) throw std::runtime_error("LongAnswerServer: no loopback port");
    thread_ = std::thread([this] { serve(); });
}

LongAnswerServer::~LongAnswerServer() {
    stopping_ = true;
    thread_.join();
    close(listener_);
}

std::string LongAnswerServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LongAnswerServer::serve() {
    while (waitFor(listener_, POLLIN, stopping_)) {
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        close(connection);
    }
}

void LongAnswerServer::answer(int connection) {
    if (!readHead(connection)) return;
    ++answers_;
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType_ + "\r\n";
    head += announcesLength_ ? "Content-Length: " + std::to_string(bodyBytes_) + "\r\n" : "Connection: close\r\n";
    head += "\r\n";
    if (!sendAll(connection, head.data(), head.size(), false)) return;
    const std::string slice(kSlice, ' ');
    for (uint64_t left = bodyBytes_; left > 0;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(left, slice.size()));
        if (!sendAll(connection, slice.data(), size, true)) return;
        left -= size;
    }
}

bool LongAnswerServer::readHead(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxHead || !waitFor(connection, POLLIN, stopping_)) return false;
        ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        head.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

bool LongAnswerServer::sendAll(int connection, const char* data, size_t size, bool body) {
    while (size > 0) {
        if (!waitFor(connection, POLLOUT, stopping_)) return false;
        ssize_t put = send(connection, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (put <= 0) return false;
        if (body) sent_ += static_cast<uint64_t>(put);
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

}  // namespace nettest
