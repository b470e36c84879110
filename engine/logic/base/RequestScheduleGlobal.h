#pragma once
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

    uint32_t errorLimit = kErrorLimit;
    uint32_t interfaceErrorCount = 0;
    int64_t nextFreeTime = 0;  // end of the shared upload timeline
    uint32_t estimatedUplinkSpeed = kInitialEstimate;
    int64_t windowStartTime = 0;
    uint32_t handledTaskCount = 0;
    uint32_t queuedTaskCount = 0;
    int64_t queueTimeSum = 0;
    int64_t byteSum = 0;
    int64_t totalTimeSum = 0;
    std::vector<core::common::NetworkInterface> interfaces;
    bool detectionWanted = true;
    int64_t lastDetectionTime = 0;
    int64_t detectionPeriod = kBaseDetectionPeriod;
    uint64_t detectionSentBytes = 0;  // interfaces' sent bytes at the last granted request

private:
    uint64_t SumSentBytes();
    void RestartWindow(int64_t now);
    bool RecordTask(const Peer& peer, int64_t now);
};

}  // namespace logic::base
