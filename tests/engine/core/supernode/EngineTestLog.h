#pragma once
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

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

// Collects the engine log's lines for the test's lifetime.
class EngineLogLines {
public:
    EngineLogLines() { core::common::Log::Instance()->SetHook(&EngineLogLines::Collect, this); }
    ~EngineLogLines() { core::common::Log::Instance()->SetHook(nullptr, nullptr); }
    EngineLogLines(const EngineLogLines&) = delete;
    EngineLogLines& operator=(const EngineLogLines&) = delete;

    bool Contains(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    void ForEach(const std::function<void(const std::string&)>& visit) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& line : lines_) visit(line);
    }

private:
    QuietEngineLog log_;  // made before the hook is set, and gone after it is removed

    static void Collect(void* self, uint32_t, const char* format, va_list arguments) {
        char line[2048];
        vsnprintf(line, sizeof(line), format, arguments);
        auto* lines = static_cast<EngineLogLines*>(self);
        std::lock_guard<std::mutex> lock(lines->mutex_);
        lines->lines_.push_back(line);
    }

    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace supernodetest
