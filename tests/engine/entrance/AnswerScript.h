#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace entrancetest {

// A download test's answer server, one of the Python scripts beside this
// file, as a child process: it prints its port, then what the test checks
// the downloaded files against, one a line. Killed when the object goes.
class AnswerScript {
public:
    // Waits until the script has printed lineCount lines, at most 60 s:
    // making its content takes seconds on a busy machine.
    AnswerScript(const std::string& script, const std::vector<std::string>& arguments, const std::filesystem::path& dir,
                 size_t lineCount);

    // Whether every line the test waited for came.
    bool ready() const { return lines_.size() >= lineCount_; }
    // 0 when the script did not say its port.
    int port() const;
    // Line i (0 is the port); empty when the script did not print it.
    std::string line(size_t i) const { return i < lines_.size() ? lines_[i] : std::string(); }
    std::string output() const;

private:
    std::filesystem::path output_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    std::vector<std::string> lines_;
    size_t lineCount_;
};

}  // namespace entrancetest
