#include "tests/engine/entrance/RvndProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "tests/support/TestSupport.h"

namespace entrancetest {

Daemon::Daemon(const std::string& text, const std::filesystem::path& outputFile, const std::string& startupFile)
    : output_(outputFile) {
    const std::string binary = (testsupport::buildDir() / "apps/rvnd/rvnd").string();
    pid_ = fork();
    if (pid_ == 0) {
        freopen(outputFile.c_str(), "w", stdout);
        freopen(outputFile.c_str(), "a", stderr);
        execl(binary.c_str(), "rvnd", text.c_str(), "-f", startupFile.c_str(), nullptr);
        _exit(127);
    }
}

Daemon::~Daemon() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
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
    kill(pid_, signal);
    for (int i = 0; i < 500; ++i) {
        if (Exited()) return status_;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bool Daemon::Exited() {
    if (exited_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::string Daemon::Output() const { return testsupport::readFile(output_); }

void Daemon::Signal(int signal) const { kill(pid_, signal); }

}  // namespace entrancetest
