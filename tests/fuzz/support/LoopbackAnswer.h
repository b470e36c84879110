#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Asio.h"

namespace fuzzsupport {

// A server on 127.0.0.1 whose answer is a fuzz input: it reads a client's
// request head, sends what answerTo makes of it, stops sending and reads
// until the client lets go, as a server that answers once and closes would.
// Every later connection of the same round (a redirect, a retry) is closed
// at once. Runs on the client's own context, so one thread drives both.
class LoopbackAnswer {
public:
    using AnswerTo = std::function<std::string(const std::string& requestHead)>;

    explicit LoopbackAnswer(boost::asio::io_context& context)
        : acceptor_(context, {boost::asio::ip::address_v4::loopback(), 0}) {}

    uint16_t port() const { return acceptor_.local_endpoint().port(); }

    // Serves the next connection with answerTo; done() turns true when that
    // client has closed its end.
    void serveOnce(AnswerTo answerTo) {
        round_ = std::make_shared<Round>(acceptor_.get_executor());
        round_->answerTo = std::move(answerTo);
        acceptNext(round_, true);
    }
    bool done() const { return round_ && round_->finished; }

    // Ends the round: its sockets close and no connection waits unaccepted.
    void endRound() {
        boost::system::error_code ignored;
        acceptor_.cancel(ignored);
        if (round_) round_->socket.close(ignored);
        round_.reset();
    }

private:
    // Requests larger than this are not read further: the answer goes out.
    static constexpr size_t kMaxHead = 16384;

    struct Round {
        explicit Round(const boost::asio::any_io_executor& executor) : socket(executor) {}
        boost::asio::ip::tcp::socket socket;
        std::string received;
        std::string answer;
        AnswerTo answerTo;
        bool finished = false;
    };

    void acceptNext(const std::shared_ptr<Round>& round, bool first) {
        acceptor_.async_accept(
            [this, round, first](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
                if (error || round != round_) return;
                if (first) {
                    round->socket = std::move(socket);
                    readHead(round);
                }
                acceptNext(round, false);  // a later connection is dropped with its socket here
            });
    }

    static void readHead(const std::shared_ptr<Round>& round) {
        auto buffer = std::make_shared<std::string>(4096, '\0');
        round->socket.async_read_some(
            boost::asio::buffer(*buffer), [round, buffer](const boost::system::error_code& error, size_t count) {
                round->received.append(buffer->data(), count);
                const bool whole =
                    round->received.find("\r\n\r\n") != std::string::npos || round->received.size() > kMaxHead;
                if (error || whole) return answer(round);
                readHead(round);
            });
    }

    static void answer(const std::shared_ptr<Round>& round) {
        round->answer = round->answerTo(round->received);
        boost::asio::async_write(round->socket, boost::asio::buffer(round->answer),
                                 [round](const boost::system::error_code&, size_t) {
                                     boost::system::error_code ignored;
                                     round->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
                                     drain(round);
                                 });
    }

    static void drain(const std::shared_ptr<Round>& round) {
        auto buffer = std::make_shared<std::string>(4096, '\0');
        round->socket.async_read_some(boost::asio::buffer(*buffer),
                                      [round, buffer](const boost::system::error_code& error, size_t) {
                                          if (error) {
                                              round->finished = true;
                                              return;
                                          }
                                          drain(round);
                                      });
    }

    boost::asio::ip::tcp::acceptor acceptor_;
    std::shared_ptr<Round> round_;
};

}  // namespace fuzzsupport
