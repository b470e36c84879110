#include "tests/engine/entrance/ScriptServer.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/TestSupport.h"

namespace entrancetest {

ScriptServer::ScriptServer(const std::string& script, const std::string& arguments, const std::filesystem::path& output)
    : output_(output) {
    const std::string path = (testsupport::sourceDir() / script).string();
    input_ = popen(
        ("exec /usr/bin/python3 -u '" + path + "' " + arguments + " > '" + output.string() + "' 2>&1").c_str(), "w");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (input_ && !ReadPort() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ScriptServer::~ScriptServer() {
    if (input_) pclose(input_);  // the server ends when its input closes
}

std::string ScriptServer::Lines() const { return testsupport::readFile(output_); }

bool ScriptServer::ReadPort() {
    const std::string lines = Lines();
    if (lines.rfind("port ", 0) != 0 || lines.find('\n') == std::string::npos) return false;
    port_ = std::atoi(lines.c_str() + 5);
    return true;
}

}  // namespace entrancetest
