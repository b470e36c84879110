#include "veltra_tracker_ios/src/SerialWorker.h"

#include "platform/foundation/ThreadName.h"
#include "platform/log/Log.h"

namespace veltra {

SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void SerialWorker::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
}

bool SerialWorker::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return tasks_.empty() && !running_; });
}

void SerialWorker::run() {
    foundation::nameCurrentThread("tracker-queue");
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        lock.unlock();
        try {
            task();
        } catch (const std::exception& error) {
            WN_LOG_ERROR("tracker queue task failed: %s", error.what());
        }
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace veltra
