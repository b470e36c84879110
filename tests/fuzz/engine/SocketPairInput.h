#pragma once
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/Asio.h"

namespace fuzzsupport {

// A fuzz input sent to an engine socket from the other end of a socket pair:
// the engine reads it as it would a client's bytes, and what it answers is
// read and dropped so that its writes never wait.
class SocketPairInput {
public:
    SocketPairInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    ~SocketPairInput() {
        if (peer_ >= 0) close(peer_);
    }
    SocketPairInput(const SocketPairInput&) = delete;
    SocketPairInput& operator=(const SocketPairInput&) = delete;

    // Gives one end to the engine's socket; false when no pair could be made.
    bool Attach(boost::asio::ip::tcp::socket& socket) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        boost::system::error_code error;
        socket.assign(boost::asio::ip::tcp::v4(), ends[0], error);
        if (error) {
            close(ends[0]);
            close(ends[1]);
            return false;
        }
        peer_ = ends[1];
        fcntl(peer_, F_SETFL, O_NONBLOCK);
        return true;
    }

    // Sends the input, then ends it, while running the engine's handlers
    // until they have nothing left to do (bounded).
    void Run(boost::asio::io_context& io) {
        size_t sent = 0;
        bool ended = false;
        for (int round = 0; round < 10000; ++round) {
            if (sent < size_) {
                const ssize_t wrote = send(peer_, data_ + sent, size_ - sent, MSG_NOSIGNAL);
                if (wrote > 0) sent += static_cast<size_t>(wrote);
                if (wrote < 0 && errno != EAGAIN) sent = size_;
            } else if (!ended) {
                shutdown(peer_, SHUT_WR);
                ended = true;
            }
            char answer[65536];
            while (recv(peer_, answer, sizeof(answer), 0) > 0) {}
            const size_t ran = io.poll();
            io.restart();
            if (ended && ran == 0) return;
        }
    }

    // One connection of server fed the input from start to end, then the
    // server stopped: the engine servers' connections share that shape.
    // adopt puts the connection in the server's list.
    template <class Connection, class Server, class Adopt>
    static void FeedConnection(Server& server, boost::asio::io_context& io, const uint8_t* data, size_t size,
                               Adopt adopt) {
        auto connection = std::make_shared<Connection>(server, io);
        SocketPairInput input(data, size);
        if (!input.Attach(connection->Io().socket)) return;
        adopt(connection);
        connection->Start();
        input.Run(io);
        server.Stop();
        io.poll();
    }

private:
    const uint8_t* data_;
    size_t size_;
    int peer_ = -1;
};

}  // namespace fuzzsupport
