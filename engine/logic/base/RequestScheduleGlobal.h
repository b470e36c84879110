#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/common/NetworkInterface.h"
#include "engine/core/common/Singleton.h"

namespace logic::base {

class Peer;

// The process-wide uplink estimate that paces every channel's uploads, and
// the one timeline on which all channels lay their upload slots end to end.
// The estimate is measured from the interfaces' sent-byte counters during
// short detection bursts and adapted from how long uploads had to wait.
// Times are engine microseconds, speeds bytes per second. Engine thread only.
class RequestScheduleGlobal : public core::common::Singleton<RequestScheduleGlobal> {
public:
    static constexpr uint32_t kErrorLimit = 3;
    static constexpr uint32_t kDecreaseNumerator = 9;
    static constexpr uint32_t kDecreaseDenominator = 10;
    static constexpr uint32_t kIncreaseStep = 10000;
    static constexpr uint32_t kSampleSize = 10;  // handled tasks per statistics window
    static constexpr int64_t kBaseDetectionPeriod = 30000000;
    static constexpr int64_t kLongestDetectionPeriod = 300000000;
    static constexpr uint32_t kInitialEstimate = 50000;

    RequestScheduleGlobal();
    virtual ~RequestScheduleGlobal();
    RequestScheduleGlobal(const RequestScheduleGlobal&) = delete;
    RequestScheduleGlobal& operator=(const RequestScheduleGlobal&) = delete;

    // True when a detection burst may start now.
    bool RequestDetection(int64_t now);
    // A detection burst ended: measures the uplink and updates the estimate.
    void OnDetection(int64_t now);
    void RecordQueuedTask(const Peer& peer, int64_t queuedAt, int64_t now);
    void RecordDirectTask(const Peer& peer, int64_t now);
    // Adapts the estimate from the window's wait times; rate is what the
    // schedules allowed during it.
    void doStatisticsDetect(int64_t now, uint32_t rate);

    // Lays an upload slot of length µs on the shared timeline, after what is
    // already laid and not before now; returns where the slot ends.
    int64_t ReserveSlot(int64_t now, int64_t length) {
        nextFreeTime_ = std::max(nextFreeTime_, now) + length;
        return nextFreeTime_;
    }

    uint32_t EstimatedUplinkSpeed() const { return estimatedUplinkSpeed_; }
    // Tasks counted in the current statistics window.
    uint32_t HandledTaskCount() const { return handledTaskCount_; }
    const std::vector<core::common::NetworkInterface>& Interfaces() const { return interfaces_; }
    uint32_t InterfaceErrorCount() const { return interfaceErrorCount_; }
    bool DetectionWanted() const { return detectionWanted_; }
    int64_t DetectionPeriod() const { return detectionPeriod_; }
    int64_t WindowStartTime() const { return windowStartTime_; }

private:
    friend struct RequestScheduleGlobalTestAccess;

    uint32_t errorLimit_ = kErrorLimit;
    uint32_t interfaceErrorCount_ = 0;
    int64_t nextFreeTime_ = 0;  // end of the shared upload timeline
    uint32_t estimatedUplinkSpeed_ = kInitialEstimate;
    int64_t windowStartTime_ = 0;
    uint32_t handledTaskCount_ = 0;
    uint32_t queuedTaskCount_ = 0;
    int64_t queueTimeSum_ = 0;
    int64_t byteSum_ = 0;
    int64_t totalTimeSum_ = 0;
    std::vector<core::common::NetworkInterface> interfaces_;
    bool detectionWanted_ = true;
    int64_t lastDetectionTime_ = 0;
    int64_t detectionPeriod_ = kBaseDetectionPeriod;
    uint64_t detectionSentBytes_ = 0;  // interfaces' sent bytes at the last granted request

    uint64_t SumSentBytes();
    void RestartWindow(int64_t now);
    bool RecordTask(const Peer& peer, int64_t now);
};

}  // namespace logic::base
