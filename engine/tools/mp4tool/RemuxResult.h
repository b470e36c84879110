#pragma once
#include <string>

namespace tools::mp4tool {

// What remuxing one segment gave: the MP4 file, or the step that failed and why.
class RemuxResult {
public:
    enum class Step { kNone, kParse, kWrite };

    virtual ~RemuxResult() = default;

    bool ok() const { return failedStep == Step::kNone; }

    Step failedStep = Step::kNone;
    std::string error;  // empty when ok
    std::string mp4;    // empty unless ok
};

}  // namespace tools::mp4tool
