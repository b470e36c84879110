#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace appstest {

// The demo service running as a child process on a free loopback port,
// stopped (SIGTERM, then SIGKILL if it lingers) when the object goes.
class DemoServiceProcess {
public:
    // extraArgs follow the port, data and log options on the command line;
    // environment holds NAME=value entries for the service's environment.
    explicit DemoServiceProcess(const std::vector<std::string>& extraArgs = {},
                                const std::vector<std::string>& environment = {});
    ~DemoServiceProcess();

    bool started() const { return port_ != 0; }
    int port() const { return port_; }
    pid_t pid() const { return process_->pid(); }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& requestLog() const { return log_; }
    // Runs until the log holds this many lines or the time-out passes.
    std::string logLine(size_t index, double timeout = 5.0) const;

    static std::filesystem::path binary();

private:
    testsupport::TempDir dir_;
    std::filesystem::path log_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    int port_ = 0;
};

}  // namespace appstest
