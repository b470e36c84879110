#pragma once
#include "engine/core/common/Log.h"

namespace supernodetest {

// Engine code logs through the log singleton without a null test. A test
// holds one of these (before anything that logs) for its lifetime: it
// creates the log, writing to no output, when there is none, and destroys
// again what it created, so no test leaves the log to the next one.
class QuietEngineLog {
public:
    QuietEngineLog() : created_(core::common::Log::Create()) {
        if (created_) core::common::Log::Instance()->SetLogType(0);
    }
    ~QuietEngineLog() {
        if (created_) core::common::Log::Destroy();
    }
    QuietEngineLog(const QuietEngineLog&) = delete;
    QuietEngineLog& operator=(const QuietEngineLog&) = delete;

private:
    bool created_;
};

}  // namespace supernodetest
