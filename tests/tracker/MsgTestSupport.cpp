#include "tests/tracker/MsgTestSupport.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/log/Log.h"
#include "platform/log/Logger.h"
#include "veltra_tracker_ios/src/Config.h"
#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"

namespace fs = std::filesystem;

namespace msgtest {

bool waitFor(const std::function<bool()>& done, milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

PythonServer::PythonServer(const std::string& script) {
    std::string path = (testsupport::sourceDir() / "tests/tracker" / script).string();
    std::string folder = folder_.path().string();
    // Debian's interpreter: a version-manager shim on PATH can take seconds to start.
    process_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{"/usr/bin/python3", path, folder});
    fs::path portFile = folder_ / "port";
    if (!waitFor([&] { return fs::exists(portFile); }, milliseconds(30000)))
        throw std::runtime_error("server " + script + " did not start");
    port_ = std::stoi(testsupport::readFile(portFile));
}

PythonServer::~PythonServer() = default;

void PythonServer::putFile(const std::string& name, const std::string& bytes) const {
    fs::path partial = folder() / ("." + name);
    testsupport::writeFile(partial, bytes);
    fs::rename(partial, folder() / name);
}

std::vector<std::string> Collector::frames() const {
    std::vector<std::string> result;
    for (const std::string& name : filesIn(folder()))
        if (name.rfind("frame-", 0) == 0) result.push_back(testsupport::readFile(folder() / name));
    return result;
}

bool Collector::waitForFrames(size_t count, milliseconds timeout) const {
    return waitFor([&] { return frames().size() >= count; }, timeout);
}

std::vector<std::string> ConfigServer::queries() const {
    std::vector<std::string> result;
    std::istringstream lines(fs::exists(folder() / "queries") ? testsupport::readFile(folder() / "queries") : "");
    for (std::string line; std::getline(lines, line);) result.push_back(line);
    return result;
}

std::string decodeWithProtoc(const std::string& type, const std::string& bytes) {
    testsupport::TempDir scratch;
    testsupport::writeFile(scratch / "message.bin", bytes);
    std::string protos;
    for (const char* name : {"CommonMsg", "EnvironmentRequest", "AppRequest", "EventRequest", "PlayRequest",
                             "MusicPlayRequest", "WidgetRequest"})
        protos += std::string(" ") + name + ".proto";
    std::string command = std::string("protoc --proto_path=") + VELTRA_PROTO_DIR + " --decode=" + type + protos +
                          " < " + (scratch / "message.bin").string() + " 2>/dev/null";
    std::string output;
    return testsupport::runCommand(command, &output) == 0 ? output : "";
}

std::vector<std::string> decodedKeys(const std::string& decoded) {
    std::vector<std::string> keys;
    std::istringstream lines(decoded);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("key: \"");
        if (at != std::string::npos) keys.push_back(line.substr(at + 6, line.rfind('"') - at - 6));
    }
    return keys;
}

int openFileCount() {
    int count = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

int closedPort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

class CapturingLogger : public logging::Logger {
public:
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void writeLine(const std::string&, const logging::LogMessage& message) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(message.message);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace

LogCapture::LogCapture() : logger_(std::make_shared<CapturingLogger>()) { logging::Log::addLogger(logger_); }

LogCapture::~LogCapture() { logging::Log::removeLogger(logger_); }

std::vector<std::string> LogCapture::lines() const { return static_cast<CapturingLogger&>(*logger_).lines(); }

size_t LogCapture::count(const std::string& text) const {
    auto all = lines();
    return size_t(std::count(all.begin(), all.end(), text));
}

void MsgFixture::SetUp() {
    veltra::TrackerSettings settings;
    settings.collectorPort = closedPort();
    settings.alternatePort = closedPort();
    settings.configBaseUrl = "http://127.0.0.1:" + std::to_string(closedPort());
    settings.socketTimeoutMs = 400;
    settings.queuePauseMs = 0;
    settings.cacheRoot = cache_.path().string();
    veltra::TrackerSettings::set(settings);
    veltra::Config::resetForTesting();
    veltra::setProcessStartId("0123456789ABCDEF0123456789ABCDEF_1700000000000");
    veltra::setProcessDeviceModel("iPad");
    // The first log line opens the run loop's descriptors for good; open
    // them before a test counts descriptors.
    veltra::trackerLog("MsgFixture", "%s", "start");
}

void MsgFixture::TearDown() {
    veltra::Config::resetForTesting();
    veltra::TrackerSettings::reset();
}

void MsgFixture::useCollector(const Collector& collector) {
    auto settings = veltra::TrackerSettings::current();
    settings.collectorPort = collector.port();
    veltra::TrackerSettings::set(settings);
}

}  // namespace msgtest
