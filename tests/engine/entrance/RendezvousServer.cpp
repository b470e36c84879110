#include "tests/engine/entrance/RendezvousServer.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/TestSupport.h"

namespace entrancetest {

RendezvousServer::RendezvousServer(const std::filesystem::path& output) : output_(output) {
    const std::string script = (testsupport::sourceDir() / "tests/rtmfp/rendezvous.py").string();
    input_ = popen(("exec /usr/bin/python3 -u '" + script + "' 127.0.0.1 > '" + output.string() + "' 2>&1").c_str(),
                   "w");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (input_ && !ReadPort() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

RendezvousServer::~RendezvousServer() {
    if (input_) pclose(input_);  // the server ends when its input closes
}

std::string RendezvousServer::Lines() const { return testsupport::readFile(output_); }

bool RendezvousServer::ReadPort() {
    const std::string lines = Lines();
    if (lines.rfind("port ", 0) != 0 || lines.find('\n') == std::string::npos) return false;
    port_ = std::atoi(lines.c_str() + 5);
    return true;
}

}  // namespace entrancetest
