#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace core::common {

// Runs flush every period on a thread of its own until it is destroyed, so
// buffered log lines reach their files within the period even when no
// further line comes.
class LogFlusher {
public:
    LogFlusher(uint32_t periodMilliseconds, std::function<void()> flush);
    ~LogFlusher();
    LogFlusher(const LogFlusher&) = delete;
    LogFlusher& operator=(const LogFlusher&) = delete;

private:
    void Run();

    const uint32_t period_;
    const std::function<void()> flush_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace core::common
