#include "tests/engine/tools/collector/CollectorProcess.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "engine/core/json/Reader.h"

namespace collectortest {

CollectorProcess::CollectorProcess(const std::string& mode) {
    const std::string script = (testsupport::sourceDir() / "tests/engine/tools/collector/collector.py").string();
    const std::string log = (dir_ / "requests.jsonl").string();
    const std::string portFile = (dir_ / "port").string();
    process_ =
        std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{"python3", script, mode, log, portFile});
    // python starts slowly on a loaded machine.
    for (int i = 0; i < 3000 && port_ == 0; ++i) {
        const std::string text = testsupport::readFile(portFile);
        if (!text.empty())
            port_ = std::stoi(text);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

CollectorProcess::~CollectorProcess() = default;

std::vector<json::Value> CollectorProcess::Requests() const {
    std::vector<json::Value> requests;
    std::istringstream lines(testsupport::readFile(dir_ / "requests.jsonl"));
    std::string line;
    while (std::getline(lines, line)) {
        json::Value value;
        if (json::Reader().parse(line, value)) requests.push_back(value);
    }
    return requests;
}

}  // namespace collectortest
