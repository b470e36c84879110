#include "tests/platform/net/ScriptedTcpServer.h"

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace nettest {

using boost::asio::ip::tcp;

struct ScriptedTcpServer::Impl {
    boost::asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)};
    tcp::socket connection{io};
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool accepted = false;
    bool done = false;
    std::thread thread;
};

ScriptedTcpServer::ScriptedTcpServer(Script script) : impl_(std::make_unique<Impl>()) {
    port_ = impl_->acceptor.local_endpoint().port();
    impl_->thread = std::thread([impl = impl_.get(), script = std::move(script)] {
        boost::system::error_code error;
        impl->acceptor.accept(impl->connection, error);
        if (!error) {
            {
                std::lock_guard lock(impl->mutex);
                impl->accepted = true;
            }
            try {
                script(impl->connection);
            } catch (const std::exception&) {
                // the client went away or the test ended; nothing to report
            }
        }
        std::lock_guard lock(impl->mutex);
        impl->done = true;
        impl->doneChanged.notify_all();
    });
}

ScriptedTcpServer::~ScriptedTcpServer() {
    {
        std::lock_guard lock(impl_->mutex);
        // Unblocks a script in a blocking call; the thread owns the sockets.
        if (impl_->accepted) ::shutdown(impl_->connection.native_handle(), SHUT_RDWR);
        ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
    }
    impl_->thread.join();
}

bool ScriptedTcpServer::waitDone(double timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->doneChanged.wait_for(lock, std::chrono::duration<double>(timeout), [this] { return impl_->done; });
}

}  // namespace nettest
