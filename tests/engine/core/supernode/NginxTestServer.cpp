#include "tests/engine/core/supernode/NginxTestServer.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/engine/core/supernode/HttpTestPeer.h"
#include "tests/support/FreePort.h"

namespace supernodetest {

namespace {

NginxTestServer::Site ChunkedAndGzipSite() {
    NginxTestServer::Site site;
    site.httpDirectives = [](const std::string&) { return std::string("  access_log off;\n"); };
    site.locations = [](const std::string& d) {
        // Rewriting the body drops the length, so nginx sends it chunked.
        return "    location /chunked/ { alias " + d +
               "/www/; sub_filter_types *; "
               "sub_filter 'no-such-text' 'x'; }\n"
               "    location /gzip/ { alias " +
               d +
               "/www/; gzip on; gzip_types *; "
               "gzip_min_length 1; }\n";
    };
    return site;
}

}  // namespace

NginxTestServer::NginxTestServer() : NginxTestServer(ChunkedAndGzipSite()) {}

NginxTestServer::NginxTestServer(Site site) : site_(std::move(site)) {
    std::filesystem::create_directory(dir_ / "www");
}

NginxTestServer::~NginxTestServer() = default;

std::string NginxTestServer::Config() const {
    const std::string d = dir_.path().string();
    const std::string http = site_.httpDirectives ? site_.httpDirectives(d) : "";
    const std::string locations = site_.locations ? site_.locations(d) : "";
    return "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d +
           "/nginx.pid;\n"
           "error_log " +
           d +
           "/error.log;\nevents { worker_connections 64; }\n"
           "http {\n  default_type " +
           site_.defaultType + ";\n" + http + "  client_body_temp_path " + d + "/body;\n  proxy_temp_path " + d +
           "/proxy;\n"
           "  fastcgi_temp_path " +
           d + "/fastcgi;\n  uwsgi_temp_path " + d +
           "/uwsgi;\n"
           "  scgi_temp_path " +
           d +
           "/scgi;\n"
           "  server {\n    listen 127.0.0.1:" +
           std::to_string(port_) + ";\n    root " + d + "/www;\n" + locations + "  }\n}\n";
}

bool NginxTestServer::Start() {
    if (testsupport::runCommand("command -v nginx >/dev/null 2>&1") != 0) return false;
    port_ = testsupport::freeLoopbackPort();
    testsupport::writeFile(dir_ / "nginx.conf", Config());
    const std::string prefix = dir_.path().string() + "/";
    testsupport::ChildProcess::Options options;
    options.stdoutFile = options.stderrFile = "/dev/null";
    options.stopSignal = SIGTERM;
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"nginx", "-p", prefix, "-e", prefix + "error.log", "-c",
                                 (dir_ / "nginx.conf").string()},
        options);
    const std::string probe = "curl -s -o /dev/null " + Url("/");
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (testsupport::runCommand(probe) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void NginxTestServer::AddFile(const std::string& name, const std::string& bytes) {
    testsupport::writeFile(dir_ / "www" / name, bytes);
}

std::string NginxTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace supernodetest
