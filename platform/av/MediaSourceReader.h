#pragma once
// Private to the module: the state a MediaSource's owner and its reader
// thread share.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>

#include "platform/av/MediaSource.h"

namespace av {

struct MediaSource::Reader {
    using SteadyClock = std::chrono::steady_clock;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    double playhead = 0;
    std::optional<std::pair<double, uint64_t>> pendingSeek;
    Progress progress;
    std::deque<std::shared_ptr<DecodedPicture>> pictures;

    // Read by FFmpeg's interrupt callback from inside blocking calls.
    std::atomic<bool> cancelled{false};
    std::atomic<int64_t> deadline{std::numeric_limits<int64_t>::max()};
    std::atomic<bool> timedOut{false};

    void armDeadline(double seconds) {
        timedOut = false;
        const auto limit = SteadyClock::now() +
                           std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
        deadline = limit.time_since_epoch().count();
    }

    static int interrupted(void* opaque) {
        auto* reader = static_cast<Reader*>(opaque);
        if (reader->cancelled) return 1;
        if (SteadyClock::now().time_since_epoch().count() > reader->deadline) {
            reader->timedOut = true;
            return 1;
        }
        return 0;
    }
};

// Seconds within which two picture times count as the same.
inline constexpr double kPictureTimeSlack = 1e-6;

}  // namespace av
