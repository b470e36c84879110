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

// Collects the engine log's lines, as the outputs would print them (scope and
// source line first), for its lifetime; at every level when allLevels.
class EngineLogLines {
public:
    explicit EngineLogLines(bool allLevels = false) {
        core::common::Log* log = core::common::Log::Instance();
        oldMask_ = allLevels ? log->SetLevelMask(0xFF) : log->GetLevelMask();
        log->SetHook(&EngineLogLines::Collect, this);
    }
    ~EngineLogLines() {
        core::common::Log* log = core::common::Log::Instance();
        log->SetHook(nullptr, nullptr);
        log->SetLevelMask(oldMask_);
    }
    EngineLogLines(const EngineLogLines&) = delete;
    EngineLogLines& operator=(const EngineLogLines&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    // The first line that holds text, or empty.
    std::string Find(const std::string& text) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) return line;
        }
        return std::string();
    }
    bool Contains(const std::string& text) const { return !Find(text).empty(); }
    // The level of the first line that holds text, 0 when none does.
    uint32_t LevelOf(const std::string& text) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].find(text) != std::string::npos) return levels_[i];
        }
        return 0;
    }
    // Whether a line was written under scope, from any source line, with a
    // message that starts with message.
    bool Logged(const std::string& scope, const std::string& message) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& line : lines_) {
            if (line.compare(0, scope.size() + 1, scope + "(") != 0) continue;
            const size_t end = line.find(")::", scope.size());
            if (end != std::string::npos && line.compare(end + 3, message.size(), message) == 0) return true;
        }
        return false;
    }

    void ForEach(const std::function<void(const std::string&)>& visit) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& line : lines_) visit(line);
    }

private:
    static void Collect(void* self, uint32_t level, const char* format, va_list arguments) {
        char line[4096];
        vsnprintf(line, sizeof(line), format, arguments);
        auto* lines = static_cast<EngineLogLines*>(self);
        std::lock_guard<std::mutex> guard(lines->lock_);
        lines->lines_.emplace_back(line);
        lines->levels_.push_back(level);
    }

    QuietEngineLog quiet_;  // the log exists while lines are collected
    uint32_t oldMask_ = 0;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::vector<uint32_t> levels_;  // of each line
};

}  // namespace supernodetest
