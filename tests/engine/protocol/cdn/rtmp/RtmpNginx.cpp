#include "tests/engine/protocol/cdn/rtmp/RtmpNginx.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/FreePort.h"

namespace protocoltest {
namespace {

constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// A child whose output is thrown away.
std::unique_ptr<ChildProcess> StartQuietly(const std::vector<std::string>& arguments) {
    ChildProcess::Options options;
    options.stdoutFile = options.stderrFile = "/dev/null";
    return std::make_unique<ChildProcess>(arguments, options);
}

}  // namespace

bool RtmpNginx::Start() {
    if (!std::filesystem::exists(kRtmpModule) || testsupport::runCommand("command -v nginx >/dev/null") != 0) {
        return false;
    }
    port_ = testsupport::freeLoopbackPort();
    const std::string d = dir_.path().string();
    // A long send queue: nginx drops frames for a player that reads slowly,
    // as a starved test engine may, and the readers would see the gap.
    testsupport::writeFile(
        dir_ / "nginx.conf",
        std::string("load_module ") + kRtmpModule + ";\ndaemon off;\nmaster_process off;\n" +
            "worker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n" +
            "events { worker_connections 64; }\nrtmp { server { listen 127.0.0.1:" + std::to_string(port_) +
            "; chunk_size 4096; out_queue 8192; application live { live on; } } }\n");
    server_ =
        StartQuietly(std::vector<std::string>{"nginx", "-p", d + "/", "-e", d + "/error.log", "-c", d + "/nginx.conf"});
    const std::string probe = "bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port_) + "' 2>/dev/null";
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (testsupport::runCommand(probe) == 0) return true;
        usleep(50000);
    }
    return false;
}

std::unique_ptr<ChildProcess> PublishTestStream(const std::string& url) {
    return StartQuietly(std::vector<std::string>{
        "ffmpeg", "-nostdin", "-re", "-f",   "lavfi", "-i",      "testsrc2=size=320x240:rate=25",
        "-f",     "lavfi",    "-i",  "sine", "-c:v",  "libx264", "-g",
        "25",     "-c:a",     "aac", "-f",   "flv",   url});
}

bool WaitUntilPublished(const std::string& url) {
    // A play of a stream nobody publishes yet waits; ffprobe's own time-out
    // (microseconds) ends each try.
    for (int attempt = 0; attempt < 12; ++attempt) {
        if (testsupport::runCommand("ffprobe -v quiet -rw_timeout 5000000 '" + url + "' >/dev/null 2>&1") == 0)
            return true;
        usleep(100000);
    }
    return false;
}

std::string CodecsOf(const std::string& source) {
    std::string out;
    testsupport::runCommand("ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" + source +
                                "' | grep , | cut -d, -f2 | sort -u | tr '\\n' ' '",
                            &out);
    return out;
}

std::string DecodeErrors(const std::string& source, int seconds) {
    const std::string limit = seconds > 0 ? " -t " + std::to_string(seconds) : "";
    std::string errors;
    testsupport::runCommand("ffmpeg -nostdin -v error -i '" + source + "'" + limit + " -f null - 2>&1", &errors);
    return errors;
}

}  // namespace protocoltest
