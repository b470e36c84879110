#pragma once
// The demo service (scheduler and CDN) as a child process on a free loopback
// port, killed when the object goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/TestSupport.h"

class DemoServiceProcess {
public:
    // output receives the service's stdout, where it prints its address.
    explicit DemoServiceProcess(const std::filesystem::path& output) {
        const std::string program = (testsupport::buildDir() / "apps/demo-service/demo-service").string();
        pid_ = fork();
        if (pid_ == 0) {
            freopen(output.c_str(), "w", stdout);
            execl(program.c_str(), program.c_str(), "--port", "0", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::regex address("127\\.0\\.0\\.1:([0-9]+)");
        for (int i = 0; i < 1000 && port_ <= 0; ++i) {
            std::smatch match;
            const std::string text = testsupport::readFile(output);
            if (std::regex_search(text, match, address)) port_ = std::stoi(match[1]);
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~DemoServiceProcess() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    DemoServiceProcess(const DemoServiceProcess&) = delete;
    DemoServiceProcess& operator=(const DemoServiceProcess&) = delete;

    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};
