#include "tests/apps/DemoServiceProcess.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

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

DemoServiceProcess::DemoServiceProcess(const std::vector<std::string>& extraArgs,
                                       const std::vector<std::string>& environment)
    : log_(dir_ / "requests.log") {
    std::string data = (testsupport::sourceDir() / "testdata" / "demo-service").string();
    std::filesystem::path out = dir_ / "out.txt";
    std::vector<std::string> args{binary().string(), "--port", "0", "--data", data, "--log", log_.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    testsupport::ChildProcess::Options options;
    options.stdoutFile = out;
    options.stopSignal = SIGTERM;
    options.environment = environment;
    process_ = std::make_unique<testsupport::ChildProcess>(args, options);
    if (!process_->started()) return;

    const std::string prefix = "listening on 127.0.0.1:";
    waitFor(
        [&] {
            std::string first = testsupport::readFile(out);
            size_t end = first.find('\n');
            if (end == std::string::npos || first.rfind(prefix, 0) != 0) return false;
            port_ = std::atoi(first.substr(prefix.size(), end - prefix.size()).c_str());
            return true;
        },
        60.0);  // ends as soon as the port is known; a busy machine may start it late
}

DemoServiceProcess::~DemoServiceProcess() = default;

std::string DemoServiceProcess::logLine(size_t index, double timeout) const {
    std::string line;
    bool found = waitFor(
        [&] {
            std::istringstream lines(testsupport::readFile(log_));
            for (size_t i = 0; i <= index; ++i)
                if (!std::getline(lines, line)) return false;
            return true;
        },
        timeout);
    return found ? line : "";
}

}  // namespace appstest
