#pragma once
#include <atomic>
#include <cstdint>

namespace core::supernode {

// The figures of one playing channel that application threads read through
// the state entry points while the engine thread writes them. Each figure is
// atomic so a reader never sees a torn value; the id and the in-use flag
// change only under the environment's slot lock.
class ChannelStateSlot {
public:
    static constexpr int kIdLength = 32;

    // Frees the slot and zeroes every figure.
    void Clear() {
        inUse = 0;
        for (char& ch : channelId) ch = '\0';
        downloadedDuration_ = 0;
        downloadedDurationFromUrgent_ = 0;
        totalDuration_ = 0;
        urgentReceiveSpeed_ = 0;
        lastReceiveSpeed_ = 0;
        downloadedPercent_ = 0.0;
        canBufferedLength_ = 0;
    }

    // The channel publishes its figures here; application threads read them.
    int64_t downloadedDuration() const { return downloadedDuration_.load(); }
    void setDownloadedDuration(int64_t value) { downloadedDuration_.store(value); }
    int64_t downloadedDurationFromUrgent() const { return downloadedDurationFromUrgent_.load(); }
    void setDownloadedDurationFromUrgent(int64_t value) { downloadedDurationFromUrgent_.store(value); }
    int64_t totalDuration() const { return totalDuration_.load(); }
    void setTotalDuration(int64_t value) { totalDuration_.store(value); }
    int64_t urgentReceiveSpeed() const { return urgentReceiveSpeed_.load(); }
    void setUrgentReceiveSpeed(int64_t value) { urgentReceiveSpeed_.store(value); }
    int64_t lastReceiveSpeed() const { return lastReceiveSpeed_.load(); }
    void setLastReceiveSpeed(int64_t value) { lastReceiveSpeed_.store(value); }
    double downloadedPercent() const { return downloadedPercent_.load(); }
    void setDownloadedPercent(double value) { downloadedPercent_.store(value); }
    int64_t canBufferedLength() const { return canBufferedLength_.load(); }
    void setCanBufferedLength(int64_t value) { canBufferedLength_.store(value); }

    // Taken and given back by the environment under its slot lock.
    std::atomic<uint8_t> inUse{0};
    char channelId[kIdLength] = {};  // MD5 hex of the play URL, not terminated

private:
    std::atomic<int64_t> downloadedDuration_{0};
    std::atomic<int64_t> downloadedDurationFromUrgent_{0};
    std::atomic<int64_t> totalDuration_{0};
    std::atomic<int64_t> urgentReceiveSpeed_{0};
    std::atomic<int64_t> lastReceiveSpeed_{0};
    std::atomic<double> downloadedPercent_{0.0};
    std::atomic<int64_t> canBufferedLength_{0};
};

}  // namespace core::supernode
