#include "tests/engine/entrance/AnswerScript.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/TestSupport.h"

namespace entrancetest {

namespace {

std::vector<std::string> WholeLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

AnswerScript::AnswerScript(const std::string& script, const std::vector<std::string>& arguments,
                           const std::filesystem::path& dir, size_t lineCount)
    : output_(dir / (std::filesystem::path(script).stem().string() + ".txt")), lineCount_(lineCount) {
    std::vector<std::string> argv{"python3", (testsupport::sourceDir() / "tests/engine/entrance" / script).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    testsupport::ChildProcess::Options options;
    options.stdoutFile = output_;
    process_ = std::make_unique<testsupport::ChildProcess>(argv, options);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((lines_ = WholeLines(output())).size() < lineCount && std::chrono::steady_clock::now() < giveUp &&
           !process_->exited()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int AnswerScript::port() const {
    int port = 0;
    std::istringstream(line(0)) >> port;
    return port;
}

std::string AnswerScript::output() const { return testsupport::readFile(output_); }

}  // namespace entrancetest
