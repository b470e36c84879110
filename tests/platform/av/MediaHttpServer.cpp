#include "tests/platform/av/MediaHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace avtest {
namespace {

bool sendAll(int socket, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The path of the request line, query left out; empty when none arrived.
std::string readRequestPath(int socket) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        request.append(buffer, static_cast<size_t>(got));
    }
    std::istringstream line(request);
    std::string method, target;
    line >> method >> target;
    return target.substr(0, target.find('?'));
}

}  // namespace

MediaHttpServer::MediaHttpServer(std::filesystem::path root) : root_(std::move(root)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

MediaHttpServer::~MediaHttpServer() {
    stopping_ = true;
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int connection : connections_) ::shutdown(connection, SHUT_RDWR);
    }
    for (std::thread& thread : threads_) thread.join();
    ::close(listener_);
}

void MediaHttpServer::setFault(const std::string& path, Fault fault, size_t bytes) {
    std::lock_guard lock(mutex_);
    faults_[path] = {fault, bytes};
}

std::string MediaHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void MediaHttpServer::acceptLoop() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        std::lock_guard lock(mutex_);
        connections_.push_back(connection);
        threads_.emplace_back([this, connection] { serve(connection); });
    }
}

void MediaHttpServer::serve(int connection) {
    const std::string path = readRequestPath(connection);
    std::ifstream file(root_ / path.substr(path.empty() ? 0 : 1), std::ios::binary);
    if (path.empty() || path.find("..") != std::string::npos || !file) {
        const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(connection, reply.data(), reply.size());
        finish(connection);
        return;
    }
    const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::pair<Fault, size_t> fault{Fault::None, body.size()};
    {
        std::lock_guard lock(mutex_);
        if (auto it = faults_.find(path); it != faults_.end()) fault = it->second;
    }
    // A faulty reply does not say it will close, so the reader takes the
    // short body for a broken transfer, not for the end.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (fault.first == Fault::None) head += "Connection: close\r\n";
    head += "\r\n";
    const size_t sent = std::min(fault.second, body.size());
    if (sendAll(connection, head.data(), head.size()) && sendAll(connection, body.data(), sent) &&
        fault.first == Fault::Silent) {
        char ignored[256];
        while (!stopping_ && ::recv(connection, ignored, sizeof ignored, 0) > 0) {}
    }
    finish(connection);
}

void MediaHttpServer::finish(int connection) {
    ::shutdown(connection, SHUT_RDWR);
    std::lock_guard lock(mutex_);
    std::erase(connections_, connection);
    ::close(connection);  // under the lock, so the number is not reused before it leaves the list
}

}  // namespace avtest
