// The whole play road over loopback: the demo service as CDN, the engine
// daemon, and curl and ffmpeg as the player.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// A child process whose output goes to a file; killed when destroyed.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::filesystem::path& output) : output_(output) {
        pid_ = fork();
        if (pid_ == 0) {
            freopen(output.c_str(), "w", stdout);
            freopen(output.c_str(), "a", stderr);
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // The first number the pattern captures in the output, or -1 after 10 s.
    int WaitForPort(const std::string& pattern) {
        const std::regex expression(pattern);
        for (int i = 0; i < 1000; ++i) {
            std::smatch match;
            const std::string text = testsupport::readFile(output_);
            if (std::regex_search(text, match, expression)) return std::stoi(match[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
};

// The demo scheduler names its nodes "http://127.0.0.1", which the engine
// takes for its own key-data cache; this stand-in forwards every request to
// the demo service and names the same nodes "http://localhost".
const char* const kSchedulerScript = R"(
import http.server, sys, urllib.request
origin = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = urllib.request.urlopen(origin + self.path, timeout=10).read()
        body = body.replace(b'http://127.0.0.1', b'http://localhost')
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print('scheduler on port', server.server_address[1], flush=True)
server.serve_forever()
)";

std::string Fetch(const std::string& arguments) {
    std::string output;
    testsupport::runCommand("curl -s --noproxy '*' --max-time 30 " + arguments, &output);
    return output;
}

TEST(PlayRoadTest, RecordedVideoPlaysThroughTheEngineByteForByte) {
    testsupport::TempDir dir;
    const std::filesystem::path build = testsupport::buildDir();
    Child demo({(build / "apps/demo-service/demo-service").string(), "--port", "0"}, dir / "demo.out");
    const int demoPort = demo.WaitForPort("127\\.0\\.0\\.1:([0-9]+)");
    ASSERT_GT(demoPort, 0) << testsupport::readFile(dir / "demo.out");
    const std::string origin = "http://127.0.0.1:" + std::to_string(demoPort);
    testsupport::writeFile(dir / "scheduler.py", kSchedulerScript);
    Child scheduler({"/usr/bin/python3", (dir / "scheduler.py").string(), origin}, dir / "scheduler.out");
    const int schedulerPort = scheduler.WaitForPort("scheduler on port ([0-9]+)");
    ASSERT_GT(schedulerPort, 0);
    Child engine({(build / "apps/rvnd/rvnd").string(), "port=0&data_dir=" + (dir / "rvn").string(), "-f",
                  (dir / "none").string()},
                 dir / "rvnd.out");
    const int enginePort = engine.WaitForPort("serving on port ([0-9]+)");
    ASSERT_GT(enginePort, 0) << testsupport::readFile(dir / "rvnd.out");
    const std::string local = "http://127.0.0.1:" + std::to_string(enginePort);
    const std::string play = "'" + local + "/play?enc=raw&url=http://127.0.0.1:" +
                             std::to_string(schedulerPort) + "/cdn/gslb/vod/demo'";

    const std::string playlist = Fetch(play);
    const std::regex slice("(/play/slices/([0-9]+)\\.ts\\?id=[0-9a-f]{32}&segment=([0-9]+))");
    std::vector<std::string> slices;
    for (std::sregex_iterator it(playlist.begin(), playlist.end(), slice), end; it != end; ++it) {
        EXPECT_EQ((*it)[2], (*it)[3]);
        slices.push_back((*it)[1]);
    }
    ASSERT_GE(slices.size(), 3u) << playlist;

    for (size_t i = 0; i < slices.size(); ++i) {
        const std::string source = "'" + origin + "/cdn/n1/vod/demo/seg" + std::to_string(i) + ".ts'";
        const std::string expected = Fetch(source);
        EXPECT_GT(expected.size(), 1000u) << i;
        EXPECT_TRUE(Fetch("'" + local + slices[i] + "'") == expected) << "segment " << i;
    }
    std::string head;
    testsupport::runCommand("curl -s -D - -o " + (dir / "range.bin").string() + " -r 100-199 --noproxy '*' '" +
                                local + slices[1] + "'",
                            &head);
    EXPECT_NE(head.find("206 Partial Content"), std::string::npos) << head;
    const std::string sourceSize = Fetch("'" + origin + "/cdn/n1/vod/demo/seg1.ts' | wc -c");
    EXPECT_NE(head.find("Content-Range: bytes 100-199/" + std::to_string(std::stol(sourceSize))),
              std::string::npos)
        << head;
    EXPECT_EQ(testsupport::readFile(dir / "range.bin"),
              Fetch("-r 100-199 '" + origin + "/cdn/n1/vod/demo/seg1.ts'"));

    const std::string copied = (dir / "engine.ts").string();
    const std::string direct = (dir / "direct.ts").string();
    ASSERT_EQ(testsupport::runCommand("timeout 60 ffmpeg -nostdin -loglevel error -y -i " + play +
                                      " -c copy -f mpegts " + copied),
              0);
    ASSERT_EQ(testsupport::runCommand("timeout 60 ffmpeg -nostdin -loglevel error -y -i '" + origin +
                                      "/cdn/n1/vod/demo/video.m3u8' -c copy -f mpegts " + direct),
              0);
    const std::string copiedBytes = testsupport::readFile(copied);
    EXPECT_GT(copiedBytes.size(), 100000u);
    EXPECT_TRUE(copiedBytes == testsupport::readFile(direct));
}

}  // namespace
