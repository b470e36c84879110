#include "tests/engine/entrance/EntranceTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/common/Log.h"
#include "engine/core/supernode/Enviroment.h"
#include "platform/foundation/Asio.h"
#include "tests/support/TestSupport.h"

namespace entrancetest {

EngineSingletons::EngineSingletons() {
    core::common::Log::Create();
    core::common::Log::Instance()->Open(0, "", false, false);  // quiet
    core::supernode::Enviroment::Create();
}

EngineSingletons::~EngineSingletons() {
    core::supernode::Enviroment::Destroy();
    core::common::Log::Destroy();
}

RunningServer::RunningServer(
    const std::function<std::shared_ptr<core::entrance::HlsServer>(boost::asio::io_context&)>& make)
    : io_(std::make_unique<boost::asio::io_context>()) {
    server_ = make(*io_);
    if (!server_->StartService("127.0.0.1", port_, false)) return;
    thread_ = std::thread([this] {
        auto work = boost::asio::make_work_guard(*io_);
        io_->run();
    });
}

RunningServer::~RunningServer() {
    io_->stop();
    if (thread_.joinable()) thread_.join();
    server_->Shutdown();
    server_.reset();
}

std::string RunningServer::url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

std::string CurlStatusAndBody(const std::string& urls) {
    std::string output;
    testsupport::runCommand("curl -s --max-time 5 -w ' %{http_code}\\n' " + urls, &output);
    return output;
}

std::string Defb64UrlParam(const std::string& format, size_t size) {
    const std::string script =
        "import base64, gzip, sys, zlib\n"
        "format, size = sys.argv[1], int(sys.argv[2])\n"
        "url = b'http://cdn.test/' + b'a' * (size - 16)\n"
        "if format == 'gzip':\n"
        "    packed = gzip.compress(url, 9)\n"
        "elif format == 'deflate':\n"
        "    raw = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
        "    packed = raw.compress(url) + raw.flush()\n"
        "else:\n"
        "    packed = zlib.compress(url, 9)\n"
        "sys.stdout.write(base64.b64encode(packed).decode())\n";
    std::string output;
    testsupport::runCommand("python3 -c \"" + script + "\" " + format + " " + std::to_string(size), &output);
    return output;
}

BusyPort::BusyPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(socket_, 4);
    socklen_t length = sizeof(address);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

BusyPort::~BusyPort() { ::close(socket_); }

}  // namespace entrancetest
