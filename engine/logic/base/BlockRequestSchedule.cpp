#include "engine/logic/base/BlockRequestSchedule.h"

#include <algorithm>
#include <chrono>

#include "engine/core/common/Clock.h"
#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Peer.h"
#include "engine/logic/base/RequestScheduleGlobal.h"
#include "engine/protocol/base/Session.h"
#include "engine/tools/collector/ClientTraffic.h"

namespace logic::base {

using namespace core::common::log_names;

namespace {

constexpr LogScope kBlockRequestScheduleLog{"logic::base::BlockRequestSchedule"};

}  // namespace

BlockRequestSchedule::BlockRequestSchedule(Channel& channel)
    : channel_(channel), timer_(std::make_unique<core::common::SteadyTimer>(channel.GetIoService())) {
    channel_.stats_.SetRestrictedSendSpeed(AllowedRate());
    kBlockRequestScheduleLog(kLogInfo,
                             "Schedule module has start: initial speed %d[%d:<pending>](min:max), "
                             "reserved [%d/%d : <Pending>](low:high)",
                             static_cast<int>(RequestScheduleGlobal::Instance()->EstimatedUplinkSpeed()),
                             static_cast<int>(kMinimumSpeed), static_cast<int>(kReserveLow),
                             static_cast<int>(kReserveHigh));
}

BlockRequestSchedule::~BlockRequestSchedule() = default;

uint32_t BlockRequestSchedule::AllowedRate() const {
    const int64_t estimate = RequestScheduleGlobal::Instance()->EstimatedUplinkSpeed();
    const int64_t speed = std::max<int64_t>(estimate, kMinimumSpeed);
    const int64_t threshold = static_cast<int64_t>(kMinimumSpeed) * kReserveHigh / kReserveLow;
    int64_t reserve = 0;
    if (speed <= threshold) {
        reserve = speed * kReserveLow / kReserveHigh;
    } else {
        const int64_t average = channel_.context_.GetTuning().p2pUploadThrottleAverage;
        const int64_t maxReserved = channel_.context_.GetTuning().p2pUploadMaxReserved;
        if (speed > average) {
            reserve = maxReserved;
        } else if (average != threshold) {
            // Grows linearly from the minimum speed at the threshold to the
            // largest reserve at the average.
            reserve = (maxReserved - kMinimumSpeed) * (speed - threshold) / (average - threshold) + kMinimumSpeed;
        }
    }
    return static_cast<uint32_t>(std::max<int64_t>(speed - reserve, 0));
}

int64_t BlockRequestSchedule::SlotLength(uint32_t size, uint32_t rate) {
    return rate == 0 ? 0 : static_cast<int64_t>(size) * 1000000 / rate;
}

void BlockRequestSchedule::LaySlot(int64_t now) {
    nextScheduleTime_ =
        RequestScheduleGlobal::Instance()->ReserveSlot(now, SlotLength(inFlight_.front(), AllowedRate()));
}

void BlockRequestSchedule::SendTask(Peer& peer, const protocol::base::Message& message, uint32_t size) {
    protocol::base::Session* session = peer.session().get();
    const int32_t protocolType = session ? session->GetProtocolType() : 0;
    const int32_t terminalType = session ? session->GetTerminalType() : 0;
    const int64_t responses = static_cast<int64_t>(message.responses.size());
    channel_.stats_.AddSent(protocolType, responses, size);
    if (channel_.reportClient_) {
        channel_.traffic_.addUploadBytes(*channel_.reportClient_, protocolType, terminalType, size, 1);
    }
    peer.AddSent(responses, size);
    peer.CountSentMessage(message);
    if (session) session->SendMessage(message);
}

void BlockRequestSchedule::StartInFlight(uint32_t size) {
    inFlight_.push_back(size);
    inFlightBytes_ += size;
}

void BlockRequestSchedule::ResetTimeline() {
    inFlight_.clear();
    queue_.clear();
    nextScheduleTime_ = 0;
    detectionEndTime_ = 0;
    inFlightBytes_ = 0;
    queuedBytes_ = 0;
}

bool BlockRequestSchedule::Submit(int64_t now, const std::shared_ptr<Peer>& peer, protocol::base::Message& message,
                                  int64_t size) {
    if (size < 0) {
        size = 0;
        for (const auto& response : message.responses) {
            if (response.pieceId >= 0) size += static_cast<int64_t>(response.data.size());
        }
    }
    const uint32_t taskSize = static_cast<uint32_t>(size);
    if (!inFlight_.empty() && nextScheduleTime_ + channel_.peers_.peerReceiveTimeout < now) {
        kBlockRequestScheduleLog(kLogError,
                                 "Detect time out for scheduled task expected finish at %ld! "
                                 "Async calling may ruin, clear all %d dispatched task",
                                 static_cast<long>(nextScheduleTime_), static_cast<int>(inFlight_.size()));
        ResetTimeline();
    }
    RequestScheduleGlobal& global = *RequestScheduleGlobal::Instance();
    const bool queue = detectionEndTime_ != 0
                           ? inFlightBytes_ >= 4 * static_cast<uint64_t>(global.EstimatedUplinkSpeed())
                           : !inFlight_.empty();
    if (queue) {
        queue_.push_back(Task{taskSize, now, peer, std::move(message)});
        queuedBytes_ += taskSize;
    } else {
        global.RecordDirectTask(*peer, now);
        SendTask(*peer, message, taskSize);
        StartInFlight(taskSize);
        if (nextScheduleTime_ == 0) {
            LaySlot(now);
            ArmTimer(now);
        }
    }
    if (global.HandledTaskCount() >= RequestScheduleGlobal::kSampleSize) {
        global.doStatisticsDetect(now, AllowedRate());
        channel_.stats_.SetRestrictedSendSpeed(AllowedRate());
    }
    return true;
}

void BlockRequestSchedule::Close() {
    kBlockRequestScheduleLog(kLogInfo, "Schedule module is notified to close");
    running_ = false;
    timer_->Cancel();
    armedTarget_ = 0;
    inFlight_.clear();
    queue_.clear();
}

void BlockRequestSchedule::ArmTimer(int64_t now) {
    int64_t target = 0;
    for (const int64_t candidate : {detectionEndTime_, nextScheduleTime_}) {
        if (candidate != 0 && (target == 0 || candidate < target)) target = candidate;
    }
    armedTarget_ = target;
    if (target == 0) return;
    const bool detection = target == detectionEndTime_;
    // A target about due runs on the loop's next turn instead of after a wait.
    const int64_t delay = target - now < kPostThreshold ? 0 : target - now;
    timer_->ArmFor(*this, std::chrono::microseconds(delay), [detection](BlockRequestSchedule& self) {
        if (detection) {
            self.onSpeedDetect();
        } else {
            self.onNextSchedule();
        }
    });
}

bool BlockRequestSchedule::IsWaitOver(bool atTrace) {
    if (running_) return false;
    if (atTrace) {
        kBlockRequestScheduleLog(kLogTrace, "Exit for closed channel");
    } else {
        kBlockRequestScheduleLog(kLogInfo, "Exit for closed channel");
    }
    return true;
}

void BlockRequestSchedule::DropStaleTasks(int64_t now) {
    while (!queue_.empty() && queue_.front().queuedAt + channel_.peers_.peerReceiveTimeout < now) {
        kBlockRequestScheduleLog(kLogTrace, "A task scheduled at %ld has been cancel because of timeout",
                                 static_cast<long>(queue_.front().queuedAt));
        queuedBytes_ -= queue_.front().size;
        queue_.pop_front();
    }
}

bool BlockRequestSchedule::MaySendMore() const {
    if (queue_.empty()) return false;
    if (detectionEndTime_ != 0) {
        return inFlightBytes_ < 4 * static_cast<uint64_t>(RequestScheduleGlobal::Instance()->EstimatedUplinkSpeed());
    }
    return inFlight_.empty();
}

void BlockRequestSchedule::SendQueuedTasks(int64_t now) {
    RequestScheduleGlobal& global = *RequestScheduleGlobal::Instance();
    while (MaySendMore()) {
        Task task = std::move(queue_.front());
        queue_.pop_front();
        global.RecordQueuedTask(*task.peer, task.queuedAt, now);
        // A session that went away gets nothing, but the task still takes its slot.
        protocol::base::Session* session = task.peer->session().get();
        if (session && session->IsConnected()) SendTask(*task.peer, task.message, task.size);
        StartInFlight(task.size);
        queuedBytes_ -= task.size;
    }
}

void BlockRequestSchedule::onNextSchedule() {
    if (IsWaitOver(false)) return;
    const int64_t now = core::common::GetTickMicroseconds();
    armedTarget_ = 0;
    if (inFlight_.empty()) {
        kBlockRequestScheduleLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "onNextSchedule", __LINE__);
    } else {
        inFlightBytes_ -= inFlight_.front();
        inFlight_.pop_front();
    }
    DropStaleTasks(now);
    RequestScheduleGlobal& global = *RequestScheduleGlobal::Instance();
    if (detectionEndTime_ == 0 && inFlight_.empty() &&
        queuedBytes_ >= 4 * static_cast<uint64_t>(global.EstimatedUplinkSpeed()) && global.RequestDetection(now)) {
        detectionEndTime_ = now + kDetectionLength;
    }
    SendQueuedTasks(now);
    if (queue_.empty() && queuedBytes_ != 0) {
        kBlockRequestScheduleLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "onNextSchedule", __LINE__);
    }
    if (!inFlight_.empty()) {
        LaySlot(now);
    } else {
        if (inFlightBytes_ != 0) {
            kBlockRequestScheduleLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "onNextSchedule", __LINE__);
        }
        inFlightBytes_ = 0;
        nextScheduleTime_ = 0;
    }
    ArmTimer(now);
}

void BlockRequestSchedule::onSpeedDetect() {
    if (IsWaitOver(true)) return;
    const int64_t now = core::common::GetTickMicroseconds();
    armedTarget_ = 0;
    if (now > detectionEndTime_ + kDetectionTolerance || now < detectionEndTime_ - kDetectionTolerance) {
        kBlockRequestScheduleLog(kLogWarning, "Unmatch time for speed detect: %ld (now) vs %ld", static_cast<long>(now),
                                 static_cast<long>(detectionEndTime_));
        detectionEndTime_ = 0;
    } else {
        const uint32_t before = AllowedRate();
        RequestScheduleGlobal::Instance()->OnDetection(now);
        detectionEndTime_ = 0;
        const uint32_t after = AllowedRate();
        channel_.stats_.SetRestrictedSendSpeed(after);
        if (!inFlight_.empty()) {
            // The oldest task's slot was laid at the old rate: stretch or
            // shrink it to the new one.
            const uint32_t size = inFlight_.front();
            int64_t slotStart = nextScheduleTime_ - SlotLength(size, before);
            if (slotStart <= 0) {
                kBlockRequestScheduleLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "onSpeedDetect", __LINE__);
            }
            nextScheduleTime_ = slotStart + SlotLength(size, after);
            kBlockRequestScheduleLog(kLogTrace, "Have ad-hoc adjustion for next task time to %ld ",
                                     static_cast<long>(nextScheduleTime_));
        }
    }
    ArmTimer(now);
}

}  // namespace logic::base
