#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/supernode/MetaData.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/vod/SchedulePasses.h"

namespace logic::live {

struct LiveChannelTestAccess;

// A live broadcast: its playlist is refreshed every few seconds, new
// segments are merged in and old ones dropped, and the player always gets a
// window around the live playing time. A channel the player left alone
// closes after a minute. Engine thread only; engine times in microseconds,
// the live clock in Unix seconds, media times in milliseconds.
class Channel : public base::Channel {
public:
    static constexpr int64_t kLiveMaxSleepTime = 60000000;  // µs
    static constexpr int32_t kLiveTimerId = 0;
    static constexpr int32_t kWakeTimerId = 1;
    // Peers near the live edge need to hear of new pieces within a fraction
    // of a segment, far sooner than the periodic announcement.
    static constexpr int64_t kFreshRangesInterval = 200000;  // µs
    static constexpr int64_t kFirstMetaTimeout = 8000;       // ms
    static constexpr int64_t kGroupChangeWait = 120000000;   // µs a P2P group change may wait for the player
    static constexpr const char* kLiveMetaTag = "live::meta";

    Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
            boost::asio::io_context& ioService, base::EventListener* listener);
    ~Channel() override;

    bool HandleHttpComplete(core::supernode::HttpDownloader* downloader) override;
    bool RequestMeta() override;
    void SetPlayerSegment(bool fromPlayer, int64_t segmentId) override;
    std::shared_ptr<core::storage::Bucket> GetBucket() override;
    bool StartSchedule() override;
    // The schedule cycle; shareOnly (a P2P event) leaves the CDN alone.
    void RunSchedule(bool shareOnly) override;
    void OnTimer(int32_t argument, protocol::base::Timer* timer, int error) override;
    bool Open() override;
    bool Close() override;
    void PreparePlaylistReply() override;
    void StateToJson(const json::Value& request, json::Value& out) override;

    void SetGslbParams();
    std::string BuildMetaRequestUrl(int64_t now) const;
    void RefreshMeta();
    bool OnLiveMetaResponse(core::supernode::HttpDownloader& downloader);
    void RemoveExpiredSegments();
    void SwitchSource();
    // Seconds of the live clock the player playlist is written for.
    int64_t PseudoPlayTime(int64_t now) const;
    int32_t ScheduleStablePeers(int64_t startIndex);
    int32_t ScheduleOtherPeers(int64_t startIndex);
    int32_t RandomFetch(int64_t startIndex);

    // The live clock, the refresh and the playing window.
    struct LiveFigures {
        std::string liveStreamId;
        std::string liveSourceUrl;             // where refreshes go; empty: the meta's metaUrl
        std::string liveMetaUrl;               // the last refresh request
        core::supernode::MetaData backupMeta;  // the meta kept across a scheduler reload
        int32_t livePlayOffset = 120;          // s behind the live edge
        int64_t livePlayMaxTimeLength = 200;   // s of segments the meta keeps
        bool liveSkipComputed = false;
        int32_t liveSkipSegmentTime = 0;         // ms of playlist before the player's first segment
        int32_t liveMetaRefreshInterval = 5000;  // ms
        int32_t sourceSwitchCount = 0;
        int32_t gslbTimeShift = -1;  // s, the scheduler's "livesftime"
        int64_t livePlayerShift = 0;
        int64_t liveCurrentTime = 0;
        int64_t liveStartTime = 0;
        int64_t liveAbTimeShift = 0;
        int64_t liveNowPlayOffset = 0;
        int64_t liveCurrentTimeSetAt = 0;    // µs
        int64_t latestSegmentStartTime = 0;  // ms
        int64_t randomFetchCursor = 0;       // highest segment id the stable pass or random fetch passed
        int64_t groupChangeTime = 0;         // µs a P2P group change was first seen; 0 none
    };

    const LiveFigures& GetLive() const { return live_; }

protected:
    LiveFigures live_;
    protocol::base::Timer liveTimer_;
    protocol::base::Timer wakeTimer_;  // a cycle when pieces left to peers fall due

private:
    void SetLiveClock(int64_t now);
    void StartPlaylistDownload(const char* tag, const std::string& url);
    void RewritePlayerPlaylist(int64_t now);
    bool WaitForGroupChange(int64_t now, const core::supernode::MetaData& fresh);
    int64_t LatestStartTime() const;
    int32_t RandomFetchSegment(core::supernode::MetaSegment& segment, int32_t rate,
                               const std::shared_ptr<base::Peer>& peer, int64_t now);
    int64_t StableBudget();
    // Announces the ranges to every other peer once they changed, at most
    // every kFreshRangesInterval; returns when a held-back announcement is due (0 none).
    int64_t ShareFreshRanges(int64_t now);
    // Arms wakeTimer_ for due (engine µs) unless it already fires sooner.
    void WakeUpAt(int64_t now, int64_t due);

    std::vector<protocol::base::Message::Range> announcedRanges_;
    int64_t rangesAnnouncedAt_ = 0;
    int64_t wakeAt_ = 0;

    vod::SchedulePasses passes_;

    friend struct LiveChannelTestAccess;
};

}  // namespace logic::live
