#pragma once
#include <cstdint>
#include <deque>
#include <memory>

#include "engine/protocol/base/Message.h"

namespace core::common {
class SteadyTimer;
}

namespace logic::base {

class Channel;
class Peer;

// Paces one channel's uploads to its P2P partners: one response in flight
// at a time, each given a slot of size / allowed-rate on the timeline all
// channels share, with a reserve of the estimated uplink kept free for the
// player's own traffic. Responses that wait too long are dropped. During a
// detection burst several are sent at once so the uplink can be measured.
// Times are engine microseconds. Engine thread only; held by its channel
// through a shared reference, which a pending callback does not keep.
class BlockRequestSchedule : public std::enable_shared_from_this<BlockRequestSchedule> {
public:
    static constexpr uint32_t kMinimumSpeed = 20000;  // bytes per second
    static constexpr uint32_t kReserveLow = 1;
    static constexpr uint32_t kReserveHigh = 2;
    static constexpr int64_t kDetectionLength = 4000000;
    // Targets closer than this are run at once instead of on the timer.
    static constexpr int64_t kPostThreshold = 50000;
    static constexpr int64_t kDetectionTolerance = 200000;

    explicit BlockRequestSchedule(Channel& channel);
    virtual ~BlockRequestSchedule();
    BlockRequestSchedule(const BlockRequestSchedule&) = delete;
    BlockRequestSchedule& operator=(const BlockRequestSchedule&) = delete;

    // Takes the response message (moved out of message); size < 0 means the
    // sum of its responses' data. Always true.
    bool Submit(int64_t now, const std::shared_ptr<Peer>& peer, protocol::base::Message& message, int64_t size);
    // The upload rate this channel may use (bytes per second).
    uint32_t AllowedRate() const;
    // Drops everything queued unsent and stops the timer.
    void Close();

    // Callbacks of the timer; error non-zero stops them as a closed schedule
    // does.
    void onSpeedDetect();
    void onNextSchedule();

    // Engine time the armed callback is due, 0 when none is armed.
    int64_t ArmedTarget() const { return armedTarget_; }
    size_t InFlightCount() const { return inFlight_.size(); }
    size_t QueuedCount() const { return queue_.size(); }
    uint32_t InFlightBytes() const { return inFlightBytes_; }
    uint32_t QueuedBytes() const { return queuedBytes_; }
    int64_t NextScheduleTime() const { return nextScheduleTime_; }
    int64_t DetectionEndTime() const { return detectionEndTime_; }
    bool IsRunning() const { return running_; }

private:
    struct Task {
        uint32_t size = 0;
        int64_t queuedAt = 0;
        std::shared_ptr<Peer> peer;
        protocol::base::Message message;
    };

    void SendTask(Peer& peer, const protocol::base::Message& message, uint32_t size);
    void StartInFlight(uint32_t size);
    void LaySlot(int64_t now);
    void ResetTimeline();
    void DropStaleTasks(int64_t now);
    void SendQueuedTasks(int64_t now);
    bool MaySendMore() const;
    void ArmTimer(int64_t now);
    bool IsWaitOver(bool atTrace);
    static int64_t SlotLength(uint32_t size, uint32_t rate);

    Channel& channel_;
    std::unique_ptr<core::common::SteadyTimer> timer_;
    std::deque<uint32_t> inFlight_;  // sizes, oldest first
    uint32_t inFlightBytes_ = 0;
    std::deque<Task> queue_;
    uint32_t queuedBytes_ = 0;
    int64_t detectionEndTime_ = 0;  // 0: no detection running
    int64_t nextScheduleTime_ = 0;  // 0: nothing in flight
    int64_t armedTarget_ = 0;
    bool running_ = true;
};

}  // namespace logic::base
