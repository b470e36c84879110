#include "veltra_tracker_ios/src/MsgProc.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "AppRequest.pb.h"
#include "EnvironmentRequest.pb.h"
#include "EventRequest.pb.h"
#include "MusicPlayRequest.pb.h"
#include "PlayRequest.pb.h"
#include "WidgetRequest.pb.h"
#include "platform/log/Log.h"
#include "veltra_tracker_ios/src/ConUtil.h"
#include "veltra_tracker_ios/src/MsgKind.h"
#include "veltra_tracker_ios/src/OfflineCache.h"
#include "veltra_tracker_ios/src/RequestMsg.h"
#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"

namespace veltra {
namespace {

constexpr const char* kLogName = "MsgProc2";
constexpr const char* kRetryPass = "-[MsgProc procRcvErr]";
constexpr const char* kCachePass = "sndCachedfiles";

// The request of a cache file, wrapped in a message of its kind; null when
// the bytes are not a complete request.
template <class Request>
std::unique_ptr<MsgBase> parseCached(const MsgKind& kind, const std::string& bytes, int ext, int priority) {
    Request request;
    if (!request.ParsePartialFromString(bytes) || !request.IsInitialized()) return nullptr;
    return std::make_unique<RequestMsg<Request>>(kind, request, ext, priority);
}

std::unique_ptr<MsgBase> loadCached(int folderIndex, const std::string& bytes, int ext, int priority) {
    const MsgKind& kind = MsgKinds::byFolderIndex(folderIndex);
    switch (folderIndex) {
        case 0: return parseCached<msg::EnvironmentRequest>(kind, bytes, ext, priority);
        case 1: return parseCached<msg::AppRequest>(kind, bytes, ext, priority);
        case 2: return parseCached<msg::EventRequest>(kind, bytes, ext, priority);
        case 3: return parseCached<msg::PlayRequest>(kind, bytes, ext, priority);
        case 4: return parseCached<msg::MusicPlayRequest>(kind, bytes, ext, priority);
        default: return parseCached<msg::WidgetRequest>(kind, bytes, ext, priority);
    }
}

void deleteCacheFile(const char* operation, const std::string& path) {
    if (unlink(path.c_str()) == 0)
        trackerLog(kLogName, "%s:del file:%s success", operation, path.c_str());
    else
        trackerLog(kLogName, "%s:del file:%s error", operation, path.c_str());
}

}  // namespace

MsgProc& MsgProc::sharedMsgProc() {
    // Never destroyed: its queues may still be working when the process ends.
    static MsgProc* const shared = new MsgProc(networkStatus);
    return *shared;
}

MsgProc::MsgProc(StatusSource networkStatus) : networkStatus_(std::move(networkStatus)) {
    WN_LOG_INFO("MsgProc2 Init");
    // A run killed while writing a cache file leaves its partial file behind.
    sque2.async([] { OfflineCache::removeLeftoverPartials(); });
}

MsgProc::~MsgProc() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
}

bool MsgProc::mayBeSent(int32_t status, int32_t priority) {
    return (priority == 0 && (status == 0 || status == 1)) || (priority == 1 && status == 1);
}

bool MsgProc::putInQueue(std::unique_ptr<MsgBase> msg) {
    size_t limit = TrackerSettings::current().maxQueuedMessages;
    {
        std::lock_guard lock(mlock);
        if (!msgque.empty() && msgque.size() >= limit) {
            // The oldest Wi-Fi-only message goes first; only then the oldest of all.
            auto victim = std::find_if(msgque.begin(), msgque.end(), [](auto& m) { return m->priority() != 0; });
            if (victim == msgque.end()) victim = msgque.begin();
            WN_LOG_ERROR("putInQueue: queue full, dropped the oldest priority-%d message", (*victim)->priority());
            msgque.erase(victim);
        }
        msgque.push_back(std::move(msg));
    }
    sque1.async([this] { procQue(); });
    sque2.async([this] {
        procRcvErr();
        procCached();
    });
    return true;
}

void MsgProc::procMsg() {
    sque2.async([this] {
        pause();
        procRcvErr();
        procCached();
    });
}

void MsgProc::procQue() {
    std::unique_ptr<MsgBase> msg;
    {
        std::lock_guard lock(mlock);
        if (msgque.empty()) return;
        msg = std::move(msgque.front());
        msgque.pop_front();
    }
    int32_t status = networkStatus_();
    if (status == -1) {
        saveMsg(std::move(msg));
    } else if (mayBeSent(status, msg->priority())) {
        sndMsg(std::move(msg));
    } else {
        WN_LOG_INFO("procQue err nwstatus:%d,msgpri:%d", status, msg->priority());
        saveMsg(std::move(msg));
    }
    pause();
}

void MsgProc::saveMsg(std::unique_ptr<MsgBase> msg) {
    bool saved;
    {
        std::lock_guard lock(mlockfile);
        saved = msg->saveToLocal();
    }
    if (saved) return;
    WN_LOG_ERROR("saveMsg: cache write failed, message kept in memory");
    keepForRetry({std::move(msg), 0, "", true});
}

void MsgProc::sndMsg(std::unique_ptr<MsgBase> msg) {
    switch (msg->sendToServer()) {
        case MsgBase::kAccepted: WN_LOG_INFO("msg send success"); break;
        case MsgBase::kNoConnection:
            WN_LOG_INFO("server connection error");
            saveMsg(std::move(msg));
            break;
        case MsgBase::kSendFailed:
            WN_LOG_INFO("send error");
            saveMsg(std::move(msg));
            break;
        default:
            WN_LOG_INFO("receive error");
            keepForRetry({std::move(msg), 1, "", false});
            break;
    }
}

void MsgProc::keepForRetry(RcvErrMsg entry) {
    size_t limit = TrackerSettings::current().maxQueuedMessages;
    std::lock_guard lock(mlockerr);
    if (!mremsg.empty() && mremsg.size() >= limit) {
        // An entry whose file is still on disk costs nothing to drop: the
        // cache pass finds the file again.
        auto victim = std::find_if(mremsg.begin(), mremsg.end(), [](auto& e) { return !e.cacheFile.empty(); });
        if (victim == mremsg.end()) {
            victim = mremsg.begin();
            WN_LOG_ERROR("retry list full, dropped the oldest message");
        }
        mremsg.erase(victim);
    }
    mremsg.push_back(std::move(entry));
}

// Called with mlockerr held.
bool MsgProc::saveAgain(RcvErrMsg& entry) {
    std::lock_guard lock(mlockfile);
    return entry.msg->saveToLocal();
}

void MsgProc::procRcvErr() {
    if (networkStatus_() == -1) return;
    std::lock_guard lock(mlockerr);
    for (auto entry = mremsg.begin(); entry != mremsg.end();) {
        if (!mayBeSent(networkStatus_(), entry->msg->priority())) {
            // A message whose cache write failed gets its write again.
            entry = entry->unsaved && saveAgain(*entry) ? mremsg.erase(entry) : entry + 1;
            continue;
        }
        bool done = false;
        switch (entry->msg->sendToServer()) {
            case MsgBase::kAccepted:
                trackerLog(kLogName, "%s:send fail msg success", kRetryPass);
                done = true;
                break;
            case MsgBase::kNoConnection:
                trackerLog(kLogName, "%s:connection server error", kRetryPass);
                done = entry->unsaved && saveAgain(*entry);
                break;
            case MsgBase::kSendFailed:
                trackerLog(kLogName, "%s:send msg error", kRetryPass);
                done = entry->unsaved && saveAgain(*entry);
                break;
            default:
                ++entry->count;
                trackerLog(kLogName, "%s:receive error,time:%d", kRetryPass, entry->count);
                if (entry->count >= 3) {
                    WN_LOG_INFO("procRcvErr:delete msg");
                    done = true;
                }
                break;
        }
        if (done && !entry->cacheFile.empty()) deleteCacheFile(kRetryPass, entry->cacheFile);
        entry = done ? mremsg.erase(entry) : entry + 1;
        pause();
    }
}

void MsgProc::procCached() {
    for (int folder = 0; folder < MsgKinds::kFolderCount; ++folder) {
        for (int priority = 0; priority <= 2; ++priority) {
            for (int ext = 0; ext <= 2; ++ext) {
                if (!mayBeSent(networkStatus_(), priority)) break;
                sndCachedfiles(folder, priority, ext,
                               OfflineCache::directory(MsgKinds::byFolderIndex(folder), priority, ext));
            }
        }
    }
}

bool MsgProc::isWaitingForRetry(const std::string& cacheFile) {
    std::lock_guard lock(mlockerr);
    return std::any_of(mremsg.begin(), mremsg.end(), [&](auto& e) { return e.cacheFile == cacheFile; });
}

void MsgProc::sndCachedfiles(int folderIndex, int priority, int ext, const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) return;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || OfflineCache::isHidden(name)) continue;
        int32_t status = networkStatus_();
        if (!mayBeSent(status, priority)) {
            trackerLog(kLogName, "%s:network disconnect,pri:%d,nwstatus:%d", "-[MsgProc sndCachedfiles:pr:ex:pa:]",
                       priority, status);
            break;
        }
        std::string path = directory + "/" + name;
        if (isWaitingForRetry(path)) continue;
        WN_LOG_INFO("sndCachedfiles:%s", path.c_str());
        std::string bytes;
        OfflineCache::ReadResult read;
        {
            std::lock_guard lock(mlockfile);
            read = OfflineCache::read(path, bytes);
        }
        if (read == OfflineCache::ReadResult::Gone || read == OfflineCache::ReadResult::Busy) continue;
        std::unique_ptr<MsgBase> msg =
            read == OfflineCache::ReadResult::Read ? loadCached(folderIndex, bytes, ext, priority) : nullptr;
        if (!msg) {
            OfflineCache::moveAside(path, MsgKinds::byFolderIndex(folderIndex), priority, ext);
            continue;
        }
        switch (msg->sendToServer()) {
            case MsgBase::kAccepted:
                trackerLog(kLogName, "%s:send local success", kCachePass);
                deleteCacheFile(kCachePass, path);
                break;
            case MsgBase::kNoConnection: trackerLog(kLogName, "%s:connection server error", kCachePass); break;
            case MsgBase::kSendFailed: trackerLog(kLogName, "%s:send msg error", kCachePass); break;
            default:
                // The file stays until a retry is accepted or given up.
                trackerLog(kLogName, "%s:receive error", kCachePass);
                keepForRetry({std::move(msg), 1, path, false});
                break;
        }
        pause();
    }
    closedir(listing);
}

void MsgProc::pause() {
    auto length = std::chrono::milliseconds(TrackerSettings::current().queuePauseMs);
    std::unique_lock lock(stopMutex_);
    stopSignal_.wait_for(lock, length, [this] { return stopping_; });
}

size_t MsgProc::retryCount() {
    std::lock_guard lock(mlockerr);
    return mremsg.size();
}

bool MsgProc::waitIdleForTesting(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A queue runs its tasks in order, so once a marker queued now has run,
    // so has every task before it. No task queues work on the other queue:
    // one marker each is enough.
    const auto ranBefore = [deadline](foundation::DispatchQueue& queue) {
        auto ran = std::make_shared<std::promise<void>>();
        auto done = ran->get_future();
        queue.async([ran] { ran->set_value(); });
        return done.wait_until(deadline) == std::future_status::ready;
    };
    return ranBefore(sque1) && ranBefore(sque2);
}

}  // namespace veltra
