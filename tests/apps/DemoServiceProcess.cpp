#include "tests/apps/DemoServiceProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace appstest {
namespace {

using Clock = std::chrono::steady_clock;

bool waitFor(const std::function<bool()>& done, double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

std::filesystem::path DemoServiceProcess::binary() { return WN_DEMO_SERVICE_BINARY; }

DemoServiceProcess::DemoServiceProcess(const std::vector<std::string>& extraArgs) : log_(dir_ / "requests.log") {
    std::string program = binary().string();
    std::string data = (testsupport::sourceDir() / "testdata" / "demo-service").string();
    std::string out = (dir_ / "out.txt").string();
    std::string logPath = log_.string();
    std::vector<std::string> args{program, "--port", "0", "--data", data, "--log", logPath};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ < 0) return;

    const std::string prefix = "listening on 127.0.0.1:";
    waitFor([&] {
        std::string first = testsupport::readFile(out);
        size_t end = first.find('\n');
        if (end == std::string::npos || first.rfind(prefix, 0) != 0) return false;
        port_ = std::atoi(first.substr(prefix.size(), end - prefix.size()).c_str());
        return true;
    }, 60.0);  // ends as soon as the port is known; a busy machine may start it late
}

DemoServiceProcess::~DemoServiceProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    bool exited = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 5.0);
    if (!exited) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

std::string DemoServiceProcess::logLine(size_t index, double timeout) const {
    std::string line;
    bool found = waitFor([&] {
        std::istringstream lines(testsupport::readFile(log_));
        for (size_t i = 0; i <= index; ++i)
            if (!std::getline(lines, line)) return false;
        return true;
    }, timeout);
    return found ? line : "";
}

}  // namespace appstest
