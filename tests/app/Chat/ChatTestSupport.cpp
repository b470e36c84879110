#include "tests/app/Chat/ChatTestSupport.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/RunLoop.h"

namespace chattest {

PythonPeer::PythonPeer(const std::string& script, const std::string& scenario, int port) {
    testsupport::ChildProcess::Options options;
    options.stdoutFile = dir_ / "events";
    options.stopSignal = SIGTERM;
    auto path = testsupport::sourceDir() / "tests" / "app" / "Chat" / script;
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", path.string(), scenario, std::to_string(port)}, options);
    for (int tries = 0; tries < 200 && port_ == 0; ++tries) {
        std::ifstream in(dir_ / "events");
        std::string word;
        if (in >> word >> port_ && word == "port") break;
        port_ = 0;
        foundation::RunLoop::main().runFor(0.05);
    }
}

PythonPeer::~PythonPeer() { stop(); }

void PythonPeer::stop() {
    if (process_) process_->stop(SIGTERM, 3);
    process_.reset();
}

std::vector<nlohmann::json> PythonPeer::events() const {
    std::vector<nlohmann::json> events;
    std::ifstream in(dir_ / "events");
    std::string line;
    while (std::getline(in, line)) {
        auto event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object()) events.push_back(event);
    }
    return events;
}

std::optional<nlohmann::json> PythonPeer::waitFor(const std::function<bool(const nlohmann::json&)>& test,
                                                  double seconds) {
    std::optional<nlohmann::json> found;
    foundation::RunLoop::main().runUntil(
        [&] {
            for (auto& event : events())
                if (test(event)) {
                    found = event;
                    return true;
                }
            return false;
        },
        seconds);
    return found;
}

std::vector<nlohmann::json> PythonPeer::packets(int command) const {
    std::vector<nlohmann::json> found;
    for (auto& event : events())
        if (event.value("event", "") == "packet" && event.value("command", 0) == command) found.push_back(event);
    return found;
}

}  // namespace chattest
