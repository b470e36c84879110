#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

namespace entrancetest {

// A test server written in Python as a child process: it prints "port <n>"
// as its first line once it listens, its lines go to a file, and it ends
// when its input, held here, closes.
class ScriptServer {
public:
    // script is relative to the source tree; arguments are passed quoted.
    // Waits until the server says its port (port() stays 0 when it does not).
    ScriptServer(const std::string& script, const std::string& arguments, const std::filesystem::path& output);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    int port() const { return port_; }
    std::string Lines() const;

private:
    bool ReadPort();

    std::filesystem::path output_;
    FILE* input_ = nullptr;
    int port_ = 0;
};

}  // namespace entrancetest
