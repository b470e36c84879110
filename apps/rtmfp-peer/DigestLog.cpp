#include "DigestLog.h"

#include <openssl/sha.h>
#include <sched.h>

#include "JsonLine.h"

DigestLog::DigestLog(bool own_thread) {
    if (own_thread) worker_ = std::thread([this] { run(); });
}

DigestLog::~DigestLog() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    worker_.join();
}

void DigestLog::add(std::uint64_t flow_id, rtmfplib::Message* message) {
    if (!worker_.joinable()) {
        print({flow_id, message});
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return waiting_.size() < most_waiting; });
    waiting_.push_back({flow_id, message});
    if (waiting_.size() == 1) work_.notify_one();
}

void DigestLog::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return waiting_.empty() && printing_ == 0; });
}

void DigestLog::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        std::deque<Entry> batch;
        batch.swap(waiting_);
        printing_ = batch.size();
        room_.notify_all();
        lock.unlock();
        for (const Entry& e : batch) print(e);
        lock.lock();
        printing_ = 0;
        room_.notify_all();
    }
}

void DigestLog::print(const Entry& e) {
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(e.message->data(), e.message->size(), digest);
    JsonLine("message")
        .add("flow", e.flow_id)
        .add("size", static_cast<std::uint64_t>(e.message->size()))
        .add("sha256", to_hex(digest, sizeof digest))
        .print();
    e.message->release();
}

std::size_t usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<std::size_t>(CPU_COUNT(&set));
}
