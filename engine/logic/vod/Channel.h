#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/logic/base/Channel.h"
#include "engine/logic/vod/SchedulePasses.h"

namespace logic::vod {

// A recorded video: the whole playlist is known up front and the player may
// seek anywhere in it. Every 3000 ms a cycle asks one idle CDN session for
// the pieces around the urgent segment and the P2P peers for the ones
// beyond it. Engine thread only; times are engine microseconds unless ms.
class Channel : public base::Channel {
public:
    static constexpr int64_t kScheduleInterval = 3000;  // ms
    static constexpr int64_t kUrgentLead = 60000;       // ms the urgent segment may run ahead of its re-base

    Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
            boost::asio::io_context& ioService, base::EventListener* listener);
    ~Channel() override;

    void SetPlayerSegment(bool fromPlayer, int64_t segmentId) override;
    std::shared_ptr<core::storage::Bucket> GetBucket() override;
    bool StartSchedule() override;
    // The schedule cycle, every kScheduleInterval and after a seek.
    void RunSchedule(bool p2pTriggered) override;
    void OnTimer(int32_t argument, protocol::base::Timer* timer, int error) override;
    bool Open() override;
    // Seek to mediaTime (ms): the new urgent segment id, or -1.
    int64_t Seek(int64_t mediaTime) override;
    // A waiting slice request of the player timed out: fetch its segment now.
    void StartFarDownload(int64_t segmentId) override;

    // The scheduler parameters both kinds send: "format", "expect", and for a
    // streamed (not whole-file) play "tss" ("ios" kept, else the default) and
    // "m3v" (the default when empty or "0").
    static void SetCommonGslbParams(std::map<std::string, std::string>& query,
                                    const core::supernode::Enviroment& environment, bool wholeFile);
    // Whole-file media (mp4 and the file video types) is served in redirect mode.
    void AnalyseMediaType();
    int32_t ScheduleStablePeers(int64_t startIndex);
    int32_t ScheduleOtherPeers(int64_t startIndex);

    int64_t urgentSetTime = 0;        // engine time the urgent segment was last set or re-based
    int64_t urgentSegmentTime = 0;    // startTimeActual (ms) of the urgent segment at urgentSetTime
    int64_t lastPlayerSegmentId = 0;  // the last segment the player itself asked for

private:
    void ApplySkip();
    void CancelFarStablePeers(int64_t now);
    int64_t FrontIndex(int64_t now, int64_t urgentAt);
    void AdvanceUrgent(int64_t now, bool& rebase);
    void Rebase(int64_t now, const core::supernode::MetaSegment& segment, int64_t segmentId);

    SchedulePasses passes_;
};

}  // namespace logic::vod
