#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/entrance/SegmentDataResult.h"

namespace core::entrance {

class MainService;

// The run-time operations application threads ask of a started main
// service. Each hands its work to the engine thread, which alone touches the
// server, the channels and the environment; three of them wait for the
// answer in 10 ms steps up to a time limit, or until the engine is about to
// stop, as its thread will not answer then.
class MainServiceOperations {
public:
    static constexpr int kPollMilliseconds = 10;
    static constexpr int kSeekPolls = 100;        // about 1 s
    static constexpr int kSegmentPolls = 500;     // about 5 s
    static constexpr int kActivatePolls = 100;    // about 1 s
    static constexpr size_t kWriteChunk = 10240;  // bytes per file write
    static constexpr int32_t kDefaultWidth = 480;
    static constexpr int32_t kDefaultHeight = 272;

    static constexpr int32_t kCodeFile = 1;
    static constexpr int32_t kCodeConvert = 2;
    static constexpr int32_t kCodeNoServer = 3;
    static constexpr int32_t kCodeTimeout = 13;

    // stopping: set once the engine is about to stop; it ends every wait.
    MainServiceOperations(MainService& service, const std::atomic<bool>& stopping)
        : service_(service), stopping_(stopping) {}

    void SetNetworkType(int32_t type);
    // False when the engine thread did not answer in time (logged).
    bool SetChannelSeekPosition(const std::string& playUrl, double seconds);
    void SetSystemProxy(const std::string& proxyUrl);
    void UpdateCacheUrl(const std::string& key, const std::string& data);
    // -2 without a server (code 3), else 0 with the outcome in result.
    // result.width/height in: the caller's wanted MP4 size, 0 for the default.
    int32_t GetChannelSegmentData(const std::string& playUrl, const std::string& path, bool convertToMp4,
                                  double requiredSeconds, SegmentDataResult& result);
    // -2 without a server, else the server's answer (or 1 when the engine
    // thread did not answer in time: the check then runs later).
    int32_t Activate();

private:
    void ConvertToMp4(std::string& data, int64_t durationMs, SegmentDataResult& result);
    static void WriteFile(const std::string& path, const std::string& data, SegmentDataResult& result);
    enum class WaitEnd { kDone, kTimedOut, kStopped };
    // Polls done for at most `polls` steps; a stop of the engine ends it.
    WaitEnd WaitDone(const std::atomic<bool>& done, int polls) const;
    // The line of a wait for `what` that a stop ended after `ms` milliseconds.
    static void LogStopped(const char* what, long ms);

    MainService& service_;
    const std::atomic<bool>& stopping_;
};

}  // namespace core::entrance
