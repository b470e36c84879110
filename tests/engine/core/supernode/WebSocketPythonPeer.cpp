#include "tests/engine/core/supernode/WebSocketPythonPeer.h"

#include <chrono>
#include <cstdio>

#include "tests/support/TestSupport.h"

namespace supernodetest {

namespace {

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char ch : text) {
        if (ch == '\'') {
            quoted += "'\\''";
        } else {
            quoted.push_back(ch);
        }
    }
    return quoted + "'";
}

}  // namespace

WebSocketPythonPeer::WebSocketPythonPeer(const std::vector<std::string>& arguments)
    : WebSocketPythonPeer(testsupport::sourceDir() / "tests" / "engine" / "core" / "supernode" / "websocket_peer.py",
                          arguments) {}

WebSocketPythonPeer::WebSocketPythonPeer(const std::filesystem::path& script,
                                         const std::vector<std::string>& arguments) {
    // The system interpreter: it has the websockets package.
    std::string command = "/usr/bin/python3 -u " + ShellQuote(script.string());
    for (const auto& argument : arguments) command += " " + ShellQuote(argument);
    pipe_ = popen((command + " 2>&1").c_str(), "r");
    if (pipe_ == nullptr) {
        finished_ = true;
        return;
    }
    reader_ = std::thread([this] { ReadOutput(); });
}

WebSocketPythonPeer::~WebSocketPythonPeer() {
    if (reader_.joinable()) reader_.join();
    if (pipe_ != nullptr) pclose(pipe_);
}

void WebSocketPythonPeer::ReadOutput() {
    char line[4096];
    while (fgets(line, sizeof(line), pipe_) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(text);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
}

std::vector<std::string> WebSocketPythonPeer::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool WebSocketPythonPeer::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

// The scripts end by themselves, so this waits for a line or the end; the
// deadline only guards against one that hangs before it counts its time. A
// loaded machine takes seconds to start an interpreter with its imports.
int WebSocketPythonPeer::WaitForPort() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!lines_.empty()) return std::atoi(lines_.front().c_str());
            if (finished_) return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

}  // namespace supernodetest
