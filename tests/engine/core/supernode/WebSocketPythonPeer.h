#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace supernodetest {

// websocket_peer.py (python3-websockets) run as a child process; its output
// lines are collected on a thread of their own, so a test can drive its
// engine loop while it waits for them. The script ends by itself within
// its own time limit; the destructor waits for that.
class WebSocketPythonPeer {
public:
    explicit WebSocketPythonPeer(const std::vector<std::string>& arguments);
    // Another script of the same kind: it prints its port first when it is
    // a server, and ends by itself.
    WebSocketPythonPeer(const std::filesystem::path& script, const std::vector<std::string>& arguments);
    ~WebSocketPythonPeer();
    WebSocketPythonPeer(const WebSocketPythonPeer&) = delete;
    WebSocketPythonPeer& operator=(const WebSocketPythonPeer&) = delete;

    std::vector<std::string> Lines() const;
    bool Finished() const;
    // The first line, once it is there (the port servers print); 0 when the
    // script ended without one.
    int WaitForPort();

private:
    void ReadOutput();

    FILE* pipe_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    bool finished_ = false;
    std::thread reader_;
};

}  // namespace supernodetest
