#include "engine/core/storage/BlockReleaser.h"
#include "platform/foundation/ThreadName.h"

#include <sys/resource.h>
#include <unistd.h>

namespace core::storage {

namespace {

// Below the engine thread: the pages go back while it waits for the network.
constexpr int kReleaserNice = 10;

}  // namespace

BlockReleaser::~BlockReleaser() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (const int fd : waiting_) close(fd);
}

void BlockReleaser::Release(int fd) {
    if (fd < 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_ && waiting_.size() < kMaxWaiting) {
            waiting_.push_back(fd);
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
            fd = -1;
        }
    }
    if (fd >= 0) {
        close(fd);
        return;
    }
    wake_.notify_one();
}

bool BlockReleaser::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return waiting_.empty() && !closing_; });
}

void BlockReleaser::Run() {
    foundation::nameCurrentThread("rvn-blocks");
    // Per thread on this system; a refusal leaves the thread as it is.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kReleaserNice);
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;  // stopping with nothing left
        std::vector<int> batch;
        batch.swap(waiting_);
        closing_ = true;
        lock.unlock();
        for (const int fd : batch) close(fd);
        lock.lock();
        closing_ = false;
        if (waiting_.empty()) idle_.notify_all();
    }
}

}  // namespace core::storage
