#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace core::storage {

// Closes the files of dropped memory blocks on a thread of its own, at a low
// priority. The system frees a block's pages as its last descriptor closes:
// some milliseconds for a video's blocks, which the next play, opened right
// after the last one closed, would otherwise wait for on the engine thread.
// Each descriptor handed over is closed once; the destructor closes what is
// left and ends the thread.
class BlockReleaser {
public:
    // Beyond this many files waiting, the caller closes its own at once, so
    // that a starved thread cannot hold memory back without bound.
    static constexpr size_t kMaxWaiting = 256;

    BlockReleaser() = default;
    ~BlockReleaser();
    BlockReleaser(const BlockReleaser&) = delete;
    BlockReleaser& operator=(const BlockReleaser&) = delete;

    // Takes the descriptor; a negative one is ignored.
    void Release(int fd);
    // Waits until every descriptor handed over is closed; false when limit
    // passed first.
    bool WaitIdle(std::chrono::milliseconds limit);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<int> waiting_;
    bool closing_ = false;  // the thread is closing a batch
    bool stopping_ = false;
    std::thread thread_;  // started by the first release
};

}  // namespace core::storage
