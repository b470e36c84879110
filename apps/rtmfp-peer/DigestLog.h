#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "rtmfp_message.h"

// Prints a line with the size and SHA-256 of every message handed to it, in
// the order they were handed over. Messages are hashed several at a time
// (see sha256_jobs). Hashing costs about a fifth of an echoing peer's work
// and the echo need not wait for it, so where the process may run on three
// processors or more it hashes on a thread of its own. With fewer, that
// thread would take its turns from the thread that echoes (and from a peer
// on the same processors), and the echoing thread hashes a batch when it
// fills or when a poll finds nothing to do.
class DigestLog {
public:
    explicit DigestLog(bool own_thread);
    ~DigestLog();
    DigestLog(const DigestLog&) = delete;
    DigestLog& operator=(const DigestLog&) = delete;

    // Takes over one reference to the message.
    void add(std::uint64_t flow_id, rtmfplib::Message* message);
    // The caller has nothing else to do: without a thread, the batch so far
    // is hashed now.
    void idle();
    // Returns once every line of the messages added so far is printed.
    void drain();

private:
    struct Entry {
        std::uint64_t flow_id;
        rtmfplib::Message* message;
    };

    void run();
    static void print(const std::vector<Entry>& batch);

    // Messages hashed together when the caller hashes them.
    static constexpr std::size_t batch_size = 8;
    // Messages waiting beyond this hold up the echo, so memory stays bounded.
    static constexpr std::size_t most_waiting = 64;

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::vector<Entry> waiting_;
    std::size_t printing_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

// How many processors this process may run on.
std::size_t usable_processors();
