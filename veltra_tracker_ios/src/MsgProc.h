#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "veltra_tracker_ios/src/MsgBase.h"

namespace veltra {

// Decides for every report whether it is sent now, written to the offline
// cache or kept for a retry, and resends cached reports when the network
// allows: priority 0 on any network, priority 1 on Wi-Fi only.
class MsgProc {
public:
    // The network as -1 (none or unknown), 0 (mobile data) or 1 (Wi-Fi).
    using StatusSource = std::function<int32_t()>;

    // The process's queue, reading the network from ConUtil.
    static MsgProc& sharedMsgProc();
    explicit MsgProc(StatusSource networkStatus);
    ~MsgProc();
    MsgProc(const MsgProc&) = delete;
    MsgProc& operator=(const MsgProc&) = delete;

    // Takes the message over; any thread.
    bool putInQueue(std::unique_ptr<MsgBase> msg);
    // Schedules a pass over the retries and the cache (the network came back).
    void procMsg();

    // Whether a message of this priority may go on this network.
    static bool mayBeSent(int32_t status, int32_t priority);

    // Messages waiting for a retry in memory.
    size_t retryCount();
    // Waits until both queues have run every task queued before the call.
    bool waitIdleForTesting(std::chrono::milliseconds timeout);

private:
    // Both queues and their threads' name.
    static constexpr const char* kQueueLabel = "tracker-queue";
    static constexpr auto kQueueKind = foundation::DispatchQueue::Kind::OwnThread;
    static constexpr auto kQueueDrain = foundation::DispatchQueue::Drain::NotWaited;

    struct RcvErrMsg {
        std::unique_ptr<MsgBase> msg;
        int32_t count = 0;      // receive errors so far
        std::string cacheFile;  // the file it came from, kept until it is sent
        bool unsaved = false;   // its cache write failed: memory is its only copy
    };

    void procQue();
    void saveMsg(std::unique_ptr<MsgBase> msg);
    void sndMsg(std::unique_ptr<MsgBase> msg);
    void procRcvErr();
    void procCached();
    void sndCachedfiles(int folderIndex, int priority, int ext, const std::string& directory);

    void keepForRetry(RcvErrMsg entry);
    bool saveAgain(RcvErrMsg& entry);
    bool isWaitingForRetry(const std::string& cacheFile);
    void pause();

    StatusSource networkStatus_;
    std::mutex mlock;      // guards msgque
    std::mutex mlockfile;  // a cache file is never read while being written
    std::mutex mlockerr;   // guards mremsg
    std::deque<std::unique_ptr<MsgBase>> msgque;
    std::vector<RcvErrMsg> mremsg;

    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;

    // Last members: their threads stop before the state above goes. Sends
    // block on the network and the queues pause between messages: each has
    // a thread of its own, so the shared worker pool stays free, and other
    // code's test drains do not wait for the tracker (waitIdleForTesting does).
    foundation::DispatchQueue sque1{kQueueLabel, kQueueKind, kQueueDrain};  // new messages
    foundation::DispatchQueue sque2{kQueueLabel, kQueueKind, kQueueDrain};  // retries and cached files
};

}  // namespace veltra
