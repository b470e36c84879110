#include "tests/engine/protocol/cdn/RangeNginx.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/engine/core/supernode/HttpTestPeer.h"

namespace protocoltest {

namespace {

std::string Config(const std::string& d, uint16_t port) {
    return "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d + "/nginx.pid;\n"
           "error_log " + d + "/error.log;\nevents { worker_connections 64; }\n"
           "http {\n  default_type application/octet-stream;\n"
           "  log_format ranges '$request_uri|$http_range|$status';\n"
           "  access_log " + d + "/access.log ranges;\n"
           "  client_body_temp_path " + d + "/body;\n  proxy_temp_path " + d + "/proxy;\n"
           "  fastcgi_temp_path " + d + "/fastcgi;\n  uwsgi_temp_path " + d + "/uwsgi;\n"
           "  scgi_temp_path " + d + "/scgi;\n"
           "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + d +
           "/www;\n"
           "    location /slow/ { alias " + d + "/www/; limit_rate 16k; sendfile off; "
           "output_buffers 1 4k; }\n"
           "    location /whole/ { alias " + d + "/www/; max_ranges 0; }\n"
           "  }\n}\n";
}

}  // namespace

RangeNginx::RangeNginx() { std::filesystem::create_directory(dir_ / "www"); }

RangeNginx::~RangeNginx() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

bool RangeNginx::Start() {
    if (testsupport::runCommand("command -v nginx >/dev/null 2>&1") != 0) return false;
    port_ = supernodetest::FreeLoopbackPort();
    const std::string prefix = dir_.path().string();
    testsupport::writeFile(dir_ / "nginx.conf", Config(prefix, port_));
    pid_ = fork();
    if (pid_ == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        const std::string conf = prefix + "/nginx.conf";
        execlp("nginx", "nginx", "-p", (prefix + "/").c_str(), "-e",
               (prefix + "/error.log").c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string probe = "curl -s -o /dev/null " + Url("/");
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (testsupport::runCommand(probe) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void RangeNginx::AddFile(const std::string& name, const std::string& bytes) {
    testsupport::writeFile(dir_ / "www" / name, bytes);
}

std::string RangeNginx::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RangeNginx::Entry> RangeNginx::AccessLog(size_t expected) const {
    std::vector<Entry> entries;
    for (int attempt = 0; attempt < 100; ++attempt) {
        entries = ReadAccessLog();
        if (entries.size() >= expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return entries;
}

std::vector<RangeNginx::Entry> RangeNginx::ReadAccessLog() const {
    std::vector<Entry> entries;
    std::istringstream lines(testsupport::readFile(dir_ / "access.log"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t first = line.find('|');
        const size_t second = line.rfind('|');
        if (first == std::string::npos || second == first) continue;
        entries.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                           std::atoi(line.c_str() + second + 1)});
    }
    // The start-up probe is not one of the test's requests.
    if (!entries.empty() && entries.front().target == "/") entries.erase(entries.begin());
    return entries;
}

}  // namespace protocoltest
