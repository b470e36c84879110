#include "DigestLog.h"

#include <sched.h>

#include "JsonLine.h"
#include "Sha256Lanes.h"
#include "platform/foundation/Hex.h"

DigestLog::DigestLog(bool own_thread) {
    if (own_thread) worker_ = std::thread([this] { run(); });
}

DigestLog::~DigestLog() {
    if (!worker_.joinable()) {
        drain();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    worker_.join();
}

void DigestLog::add(std::uint64_t flow_id, rtmfplib::Message* message) {
    if (!worker_.joinable()) {
        waiting_.push_back({flow_id, message});
        if (waiting_.size() >= batch_size) drain();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return waiting_.size() < most_waiting; });
    waiting_.push_back({flow_id, message});
    if (waiting_.size() == 1) work_.notify_one();
}

void DigestLog::idle() {
    if (!worker_.joinable() && !waiting_.empty()) drain();
}

void DigestLog::drain() {
    if (!worker_.joinable()) {
        print(waiting_);
        waiting_.clear();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return waiting_.empty() && printing_ == 0; });
}

void DigestLog::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<Entry> batch;
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        batch.swap(waiting_);
        printing_ = batch.size();
        room_.notify_all();
        lock.unlock();
        print(batch);
        batch.clear();
        lock.lock();
        printing_ = 0;
        room_.notify_all();
    }
}

void DigestLog::print(const std::vector<Entry>& batch) {
    std::vector<DigestJob> jobs(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        jobs[i].data = batch[i].message->data();
        jobs[i].size = batch[i].message->size();
    }
    sha256_jobs(jobs.data(), jobs.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        JsonLine("message")
            .add("flow", batch[i].flow_id)
            .add("size", static_cast<std::uint64_t>(jobs[i].size))
            .add("sha256", foundation::Hex::encode(jobs[i].digest, sizeof jobs[i].digest))
            .print();
        batch[i].message->release();
    }
}

std::size_t usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<std::size_t>(CPU_COUNT(&set));
}
