#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace veltra {

// A serial queue on a thread of its own. The tracker's queues block on the
// network and pause between messages, which would starve the shared worker
// pool of the platform's dispatch queues.
class SerialWorker {
public:
    SerialWorker();
    // Drops the tasks not yet started and waits for the running one.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void async(std::function<void()> task);
    // Waits until no task is queued or running; false on time-out.
    bool waitIdle(std::chrono::milliseconds timeout);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace veltra
