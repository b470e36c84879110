#include "tests/engine/entrance/RvndProcess.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "engine/core/supernode/Enviroment.h"
#include "tests/support/TestSupport.h"

namespace entrancetest {

Daemon::Daemon(const std::string& text, const std::filesystem::path& outputFile, const std::string& startupFile,
               int fileLimit, const std::vector<std::string>& environment)
    : output_(outputFile) {
    const std::string binary = (testsupport::buildDir() / "apps/rvnd/rvnd").string();
    const std::string fullText = text + OwnServiceHosts(text);
    std::vector<std::string> argv{binary, fullText, "-f", startupFile};
    // prlimit execs the daemon in its own place, so the child stays the daemon.
    if (fileLimit > 0) argv.insert(argv.begin(), {"prlimit", "--nofile=" + std::to_string(fileLimit)});
    testsupport::ChildProcess::Options options;
    options.stdoutFile = options.stderrFile = outputFile;
    options.environment = environment;
    process_ = std::make_unique<testsupport::ChildProcess>(argv, options);
}

Daemon::~Daemon() {
    process_.reset();
    for (int fd : heldPorts_) close(fd);
}

std::string Daemon::OwnServiceHosts(const std::string& text) {
    std::string pairs;
    for (const auto& host : core::supernode::Enviroment::kServiceHostNames) {
        const std::string name = std::string(host.startupName) + "=";
        if (text.find(name) != std::string::npos) continue;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            if (fd >= 0) close(fd);
            continue;
        }
        heldPorts_.push_back(fd);
        pairs += "&" + name + "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    return pairs;
}

int Daemon::WaitForPort() {
    const std::regex serving("serving on port ([0-9]+)");
    for (int i = 0; i < 500; ++i) {
        std::smatch match;
        const std::string text = testsupport::readFile(output_);
        if (std::regex_search(text, match, serving)) return std::stoi(match[1]);
        if (Exited()) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

int Daemon::StopWith(int signal) {
    process_->signal(signal);
    return process_->waitForExit(5.0);
}

bool Daemon::Exited() { return process_->exited(); }

std::string Daemon::Output() const { return testsupport::readFile(output_); }

void Daemon::Signal(int signal) const { process_->signal(signal); }

std::string DownloadingDaemonText(const std::filesystem::path& dir) {
    return "port=0&log_type=4&log_file=" + (dir / "rvn.log").string() + "&data_dir=" + (dir / "data").string() +
           "&download_dir=" + DownloadFolder(dir).string();
}

}  // namespace entrancetest
