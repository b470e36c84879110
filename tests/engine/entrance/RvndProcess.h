#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace entrancetest {

// The engine daemon (apps/rvnd) as a child process with its output in a file.
// Killed with SIGKILL when the object goes, unless it exited. Each daemon
// gets service hosts of its own (reports, support, schedulers) unless the
// text names them: loopback ports this object keeps bound and never listens
// on, so what the engine sends there is refused at once and reaches no other
// test's server.
class Daemon {
public:
    // fileLimit: above 0, the daemon runs under `prlimit --nofile=fileLimit`.
    // environment: NAME=value entries added to the test's.
    Daemon(const std::string& text, const std::filesystem::path& outputFile, const std::string& startupFile,
           int fileLimit = 0, const std::vector<std::string>& environment = {});
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // The port from "rvnd: serving on port N", or -1 after 5 s or an early exit.
    int WaitForPort();
    // The exit status after the signal, or -1 when it did not stop in 5 s.
    int StopWith(int signal);
    bool Exited();
    std::string Output() const;
    int status() const { return process_->status(); }
    void Signal(int signal) const;
    pid_t pid() const { return process_->pid(); }

private:
    std::string OwnServiceHosts(const std::string& text);

    std::vector<int> heldPorts_;
    std::filesystem::path output_;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

// The text for a daemon that downloads, everything under dir: its log in
// rvn.log, its task list in data/, the downloads in DownloadFolder(dir).
std::string DownloadingDaemonText(const std::filesystem::path& dir);
inline std::filesystem::path DownloadFolder(const std::filesystem::path& dir) { return dir / "dl"; }

}  // namespace entrancetest
