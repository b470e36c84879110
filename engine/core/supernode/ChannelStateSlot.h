#pragma once
#include <atomic>
#include <cstdint>

namespace core::supernode {

// The figures of one playing channel that application threads read through
// the state entry points while the engine thread writes them. Each figure is
// atomic so a reader never sees a torn value; the id and the in-use flag
// change only under the environment's slot lock.
struct ChannelStateSlot {
    static constexpr int kIdLength = 32;

    // Frees the slot and zeroes every figure.
    void Clear() {
        inUse = 0;
        for (char& ch : channelId) ch = '\0';
        downloadedDuration = 0;
        downloadedDurationFromUrgent = 0;
        totalDuration = 0;
        urgentReceiveSpeed = 0;
        lastReceiveSpeed = 0;
        downloadedPercent = 0.0;
        canBufferedLength = 0;
    }

    std::atomic<uint8_t> inUse{0};
    char channelId[kIdLength] = {};  // MD5 hex of the play URL, not terminated
    std::atomic<int64_t> downloadedDuration{0};
    std::atomic<int64_t> downloadedDurationFromUrgent{0};
    std::atomic<int64_t> totalDuration{0};
    std::atomic<int64_t> urgentReceiveSpeed{0};
    std::atomic<int64_t> lastReceiveSpeed{0};
    std::atomic<double> downloadedPercent{0.0};
    std::atomic<int64_t> canBufferedLength{0};
};

}  // namespace core::supernode
