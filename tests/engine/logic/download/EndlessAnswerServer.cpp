#include "tests/engine/logic/download/EndlessAnswerServer.h"

#include "tests/engine/core/supernode/Deflated.h"
#include "tests/support/FreePort.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace downloadtest {

namespace {

// How often a waiting thread looks whether the server is to stop.
constexpr int kStopCheckMilliseconds = 50;

bool WaitFor(int fd, short events, const std::atomic<bool>& stopping) {
    pollfd watched{fd, events, 0};
    while (!stopping.load()) {
        const int ready = poll(&watched, 1, kStopCheckMilliseconds);
        if (ready > 0) return true;  // a closed end shows in the next call
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

}  // namespace

EndlessAnswerServer::EndlessAnswerServer(std::string head, std::string first, std::string block)
    : answerStart_(std::move(head) + "\r\n\r\n" + std::move(first)), block_(std::move(block)) {
    listener_ = testsupport::listenOnLoopback(port_);
    if (listener_ < 0) throw std::runtime_error("EndlessAnswerServer: no loopback port");
    acceptor_ = std::thread([this] { Accept(); });
}

EndlessAnswerServer::~EndlessAnswerServer() {
    stopping_ = true;
    acceptor_.join();
    for (std::thread& thread : answering_) thread.join();
    close(listener_);
}

std::string EndlessAnswerServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void EndlessAnswerServer::Accept() {
    while (WaitFor(listener_, POLLIN, stopping_)) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        ++connections_;
        const std::lock_guard<std::mutex> guard(lock_);
        answering_.emplace_back([this, connection] {
            Answer(connection);
            close(connection);
        });
    }
}

void EndlessAnswerServer::Answer(int connection) {
    std::string head;
    char byte = 0;
    while (head.find("\r\n\r\n") == std::string::npos && WaitFor(connection, POLLIN, stopping_) &&
           recv(connection, &byte, 1, 0) == 1) {
        head += byte;
    }
    if (!SendAll(connection, answerStart_)) return;
    while (SendAll(connection, block_)) {}
}

bool EndlessAnswerServer::SendAll(int connection, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        if (!WaitFor(connection, POLLOUT, stopping_)) return false;
        const ssize_t wrote = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (wrote <= 0) return false;
        sent += static_cast<size_t>(wrote);
    }
    return true;
}

std::string EndlessDeflateBlock() {
    return supernodetest::Deflated(std::string(1 << 20, '\0'), -MAX_WBITS, Z_SYNC_FLUSH);
}

std::string Gzipped(const std::string& text) { return supernodetest::Deflated(text, MAX_WBITS + 16, Z_FINISH); }

}  // namespace downloadtest
