#include "engine/logic/base/RequestScheduleGlobal.h"

#include <algorithm>

#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NetworkHelper.h"
#include "engine/logic/base/Peer.h"

namespace logic::base {

using namespace core::common::log_names;

namespace {

constexpr LogScope kRequestScheduleGlobalLog{"logic::base::RequestScheduleGlobal"};

constexpr uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1, host order

}  // namespace

RequestScheduleGlobal::RequestScheduleGlobal() {
    std::vector<core::common::NetworkInterface> all;
    core::common::NetworkHelper::GetNetworkInterfaces(all);
    for (core::common::NetworkInterface& entry : all) {
        // Loopback traffic never leaves the device, so it says nothing of the uplink.
        if (!entry.address.empty() && entry.address.front() == kLoopbackAddress) {
            kRequestScheduleGlobalLog(kLogInfo, "Remove loopback interface named \"%s\"", entry.name.c_str());
            continue;
        }
        interfaces_.push_back(std::move(entry));
    }
    if (interfaces_.empty()) {
        kRequestScheduleGlobalLog(kLogError, "net interface is not avaiable!");
    }
}

RequestScheduleGlobal::~RequestScheduleGlobal() = default;

uint64_t RequestScheduleGlobal::SumSentBytes() {
    uint64_t sum = 0;
    for (core::common::NetworkInterface& entry : interfaces_) {
        core::common::NetworkHelper::UpdateInterfaceTraffic(entry);
        sum += entry.sentBytes;
    }
    return sum;
}

bool RequestScheduleGlobal::RequestDetection(int64_t now) {
    if (!detectionWanted_ || now < lastDetectionTime_ + detectionPeriod_ || interfaces_.empty()) {
        return false;
    }
    detectionSentBytes_ = SumSentBytes();
    lastDetectionTime_ = now;
    kRequestScheduleGlobalLog(kLogTrace, "A speed detection is requested at %ld", static_cast<long>(now));
    return true;
}

void RequestScheduleGlobal::OnDetection(int64_t now) {
    if (lastDetectionTime_ >= now) return;
    const uint64_t current = SumSentBytes();
    if (current > detectionSentBytes_) {
        const int64_t sent = static_cast<int64_t>(current - detectionSentBytes_);
        const int64_t speed = sent * 1000000 / (now - lastDetectionTime_);
        interfaceErrorCount_ = 0;
        lastDetectionTime_ = now;
        detectionWanted_ = false;
        RestartWindow(now);
        const uint32_t speed32 = static_cast<uint32_t>(speed);
        const uint32_t difference =
            speed32 > estimatedUplinkSpeed_ ? speed32 - estimatedUplinkSpeed_ : estimatedUplinkSpeed_ - speed32;
        // A measurement close to the estimate means the estimate is good: look less often.
        if (4 * static_cast<uint64_t>(difference) <= estimatedUplinkSpeed_) {
            detectionPeriod_ = std::min(detectionPeriod_ + kBaseDetectionPeriod, kLongestDetectionPeriod);
        } else {
            detectionPeriod_ = kBaseDetectionPeriod;
        }
        estimatedUplinkSpeed_ = static_cast<uint32_t>((static_cast<uint64_t>(estimatedUplinkSpeed_) + speed32) / 2);
        kRequestScheduleGlobalLog(kLogTrace,
                                  "Detect speed is %d byte/s, the estimated uplink speed is "
                                  "adjuested to %d byte/s, next detection should after %ld us",
                                  static_cast<int>(speed), static_cast<int>(estimatedUplinkSpeed_),
                                  static_cast<long>(detectionPeriod_));
        return;
    }
    if (detectionSentBytes_ > current && detectionSentBytes_ - current > 2147483647u) {
        kRequestScheduleGlobalLog(kLogInfo,
                                  "We may detect a wrapping in net interface, previous uplink "
                                  "%ld and current %ld",
                                  static_cast<long>(detectionSentBytes_), static_cast<long>(current));
        return;
    }
    if (interfaceErrorCount_ >= errorLimit_) {
        kRequestScheduleGlobalLog(kLogError, "Net interface is not work, disable schedule system at %ld",
                                  static_cast<long>(now));
        interfaces_.clear();
        return;
    }
    kRequestScheduleGlobalLog(kLogWarning,
                              "We may detect a error in net interface status: previous uplink "
                              "%ld and current %ld",
                              static_cast<long>(detectionSentBytes_), static_cast<long>(current));
    ++interfaceErrorCount_;
}

// Counts a task whose peer sent before within this window; the peer's last
// send tells how long the previous task to it took.
bool RequestScheduleGlobal::RecordTask(const Peer& peer, int64_t now) {
    if (peer.lastSendTime() == 0 || peer.lastSendTime() < windowStartTime_) return false;
    ++handledTaskCount_;
    totalTimeSum_ += now - peer.lastSendTime();
    byteSum_ += peer.LastSendSize();
    return true;
}

void RequestScheduleGlobal::RecordQueuedTask(const Peer& peer, int64_t queuedAt, int64_t now) {
    if (!RecordTask(peer, now)) return;
    ++queuedTaskCount_;
    queueTimeSum_ += now - queuedAt;
}

void RequestScheduleGlobal::RecordDirectTask(const Peer& peer, int64_t now) { RecordTask(peer, now); }

void RequestScheduleGlobal::RestartWindow(int64_t now) {
    windowStartTime_ = now;
    handledTaskCount_ = 0;
    queuedTaskCount_ = 0;
    queueTimeSum_ = 0;
    byteSum_ = 0;
    totalTimeSum_ = 0;
}

void RequestScheduleGlobal::doStatisticsDetect(int64_t now, uint32_t rate) {
    if (windowStartTime_ >= now || totalTimeSum_ <= queueTimeSum_) {
        kRequestScheduleGlobalLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "doStatisticsDetect", __LINE__);
        RestartWindow(now);
        return;
    }
    const int64_t sendTime = totalTimeSum_ - queueTimeSum_;
    // actual = total / (total - queue) against reference = estimate / rate,
    // compared in integers.
    const __int128 actualSide = static_cast<__int128>(totalTimeSum_) * rate;
    const __int128 referenceSide = static_cast<__int128>(estimatedUplinkSpeed_) * sendTime;
    const bool increased = actualSide > referenceSide;
    const double actual = static_cast<double>(totalTimeSum_) / static_cast<double>(sendTime);
    const double reference = rate == 0 ? 0.0 : static_cast<double>(estimatedUplinkSpeed_) / rate;
    kRequestScheduleGlobalLog(kLogTrace,
                              "Task statics: %d/%d (queued/handled), Time statics: %ld/%ld "
                              "(queue / total), Ratio compare: %f/%f (actual / ref), speed will be %s",
                              static_cast<int>(queuedTaskCount_), static_cast<int>(handledTaskCount_),
                              static_cast<long>(queueTimeSum_), static_cast<long>(totalTimeSum_), actual, reference,
                              increased ? "increased" : "decreased");
    if (increased) {
        // Uploads waited longer than the reserve allows: maybe the uplink is
        // faster than believed.
        const __int128 quarter = referenceSide / 4;
        estimatedUplinkSpeed_ += kIncreaseStep;
        if (actualSide > referenceSide + quarter) detectionWanted_ = true;
    } else if (5 * queuedTaskCount_ < handledTaskCount_) {
        estimatedUplinkSpeed_ /= 2;
    } else {
        estimatedUplinkSpeed_ = static_cast<uint32_t>(static_cast<uint64_t>(estimatedUplinkSpeed_) *
                                                      kDecreaseNumerator / kDecreaseDenominator);
    }
    RestartWindow(now);
}

}  // namespace logic::base
