#pragma once
#include <cstdint>
#include <string>

namespace veltra {

// The tracker's remote configuration: how often to ask again and the ext
// that goes into new reports and chooses the collector. Process-wide;
// every run starts with interval 60 and ext 2.
class Config {
public:
    static constexpr int32_t kStartInterval = 60;  // minutes
    static constexpr int32_t kStartExt = 2;
    static constexpr const char* kQueryPath = "/veltra_home/config/query";

    static int32_t getExt();
    // Minutes between two scheduled queries; always above 0.
    static int32_t getInterval();
    static void setImei(const std::string& imei);

    // Asks the configuration service and takes its values.
    static void getInfo();
    // Takes the values of one reply text (steps after the fetch of getInfo).
    static void applyReply(const std::string& text);

    // A thread that queries once per interval; starting twice keeps the first.
    static void startThread();
    // Ends the thread at once (it does not finish its sleep) and waits for it.
    static void stopThread();
    static bool isThreadRunning();

    // Start values, no reply remembered, thread stopped.
    static void resetForTesting();
};

}  // namespace veltra
