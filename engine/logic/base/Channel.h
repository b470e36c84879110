#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/json/Value.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/core/supernode/Url.h"
#include "engine/logic/base/StatData.h"
#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/base/Message.h"
#include "engine/protocol/base/Timer.h"
#include "engine/tools/collector/ClientTraffic.h"

namespace boost::asio {
class io_context;
}
namespace core::storage {
class Bucket;
}
namespace core::supernode {
class Enviroment;
class HttpDownloader;
}  // namespace core::supernode
namespace tools::collector {
class ReportClient;
}

namespace logic::vod {
class SchedulePasses;
}

namespace logic::base {

class BlockRequestSchedule;
struct ChannelTestAccess;
class EventListener;
class Manager;
class Peer;

// One channel per URL the player plays: runs the scheduler, checksum and
// playlist requests, owns the protocol pool whose sessions fetch and share
// pieces, stores verified pieces in a bucket and serves segment data back to
// the local server. The kinds (vod, live, stream) derive from it. Engine
// thread only; timer and posted callbacks hold a shared reference to it.
class Channel : public core::supernode::HttpDownloaderListener,
                public protocol::base::EventListener,
                public std::enable_shared_from_this<Channel> {
public:
    using PeerList = std::list<std::shared_ptr<Peer>>;
    using Headers = std::map<std::string, std::string>;

    static constexpr int32_t kKindVod = 0;
    static constexpr int32_t kKindLive = 1;
    static constexpr int32_t kKindDownload = 2;
    static constexpr int32_t kKindStream = 3;
    static constexpr int64_t kMaxSleepTime = 7200000000;      // µs idle before closing
    static constexpr int64_t kMaxSilentTime = 120000000;      // µs quiet before P2P goes
    static constexpr int64_t kPeerReceiveTimeout = 30000000;  // µs
    static constexpr int32_t kMaxPeerFailures = 5;            // failures after which an other peer is not asked
    // How long a player request for a segment still arriving counts as
    // waiting: as long as the local server keeps such a request open.
    static constexpr int64_t kAwaitedSegmentHold = 300000000;  // µs
    static constexpr int32_t kMaxRequestTries = 100;
    static constexpr int32_t kMaxChecksumTries = 3;
    static constexpr int64_t kGslbTimeout = 5000;                 // ms
    static constexpr int64_t kChecksumTimeout = 10000;            // ms
    static constexpr int64_t kMetaTimeout = 8000;                 // ms
    static constexpr int64_t kManagerReopenDelay = 10000;         // ms
    static constexpr int64_t kMinGslbReloadInterval = 120000000;  // µs
    static constexpr int32_t kGslbParseFailed = 52001;
    static constexpr int32_t kGslbNoMetaUrl = 52002;
    static constexpr int32_t kOverloadErrorCode = 444;
    static constexpr const char* kGslbTag = "base::gslb";
    static constexpr const char* kChecksumTag = "base::checksum";
    static constexpr const char* kMetaTag = "base::meta";
    static constexpr const char* kGslbFixedAddresses = "127.0.0.2,127.0.0.3,127.0.0.4";
    static constexpr const char* kGslbFallbackProxyHost = "127.0.0.5";
    // Stage report types the channel sends.
    enum Stage : int32_t {
        kStageInit = 0,
        kStageMeta = 1,
        kStageSelector = 2,
        kStageRtmfpServer = 3,
        kStageGather = 4,
        kStageFirstP2pPiece = 5,
        kStageTracker = 8,
        kStageGslb = 11,
        kStageFirstPiece = 12,
        kStageCacheLoad = 13,
        kStageUpnp = 19,
    };

    // Timer ids handed to OnTimer.
    enum TimerId : int32_t { kRequestTimer = 0, kScheduleTimer = 1 };

    Channel(int32_t kind, const std::string& playUrlKey, const core::supernode::Url& parsedPlayUrl, Manager* manager,
            boost::asio::io_context& ioService, logic::base::EventListener* listener);
    virtual ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Downloads of the open sequence.
    void OnHttpComplete(core::supernode::HttpDownloader* downloader) override;
    // True when the download was the current one and carried a known tag;
    // kinds take their own tags first and hand the rest to the base.
    virtual bool HandleHttpComplete(core::supernode::HttpDownloader* downloader);

    // Open sequence.
    virtual bool RequestGslb();
    virtual bool RequestChecksum();
    virtual bool RequestMeta();
    virtual bool BuildDirectNodeList();
    virtual bool OnGslbResponse(core::supernode::HttpDownloader* downloader, const std::string& body);
    virtual bool OnMetaResponse(core::supernode::HttpDownloader* downloader);
    // Timer handlers; error is 0 on every call, since a cancelled or
    // re-armed wait makes none.
    virtual void OnGslbTimeout(int error);
    virtual void OnChecksumTimeout(int error);
    virtual void OnMetaTimeout(int error);
    virtual void OnScheduleTimeout(int error, protocol::base::Manager* manager);
    virtual void ReplyToPlayer(int32_t code, const std::string& details, const std::string& body);
    // Arms timer for milliseconds (1 when 0 or less); OnTimer follows. Like
    // every channel timer it holds the channel weakly: a channel that is gone,
    // or a wait that was cancelled or re-armed, gets no call.
    virtual void StartTimer(int32_t argument, protocol::base::Timer& timer, int64_t milliseconds);

    // Piece flow.
    virtual void BuildRangesMessage(protocol::base::Message& message);
    // The ranges message, rebuilt first when pieces arrived since it was
    // last built: rebuilding walks every piece, too dear for each arrival.
    const protocol::base::Message& CurrentRanges();
    virtual void CheckPeerTimeouts(int64_t now);
    virtual void ReleaseTimedOutPieces(int64_t now);
    virtual void ShareRangesWithPeers(int64_t now);
    // Sends the channel's ranges message on the peer's session (which must exist).
    void SendRanges(int64_t now, Peer& peer);
    virtual void ReleasePeerPieces(const std::shared_ptr<Peer>& peer);
    virtual void ResetPeer(int64_t now, bool clearSpeed, const std::shared_ptr<Peer>& peer);
    // With flag set the player's and the urgent segment become segmentId.
    virtual void SetPlayerSegment(bool flag, int64_t segmentId);
    virtual void CountPieceOwners(bool fromPlayer);
    virtual void UpdatePeerSpeeds(int64_t now, PeerList& peers);
    virtual std::string NextGslbAddress();
    virtual void UpdateStateDurations();
    virtual void UpdateStateRates();
    virtual void DetectDirectMeta();
    virtual bool LoadMetaFromCache();
    virtual std::shared_ptr<Peer> FindIdleStablePeer();
    virtual std::shared_ptr<Peer> FindOtherPeerForPiece(int32_t pieceType, int64_t pieceId);
    virtual int32_t CountUrgentIncomplete();
    virtual bool IsStableSlow();
    virtual int32_t CountBusyOtherPeers();
    // The first segment the schedule must serve: the urgent one, or an
    // earlier one a player request still waits for. Forgets waits that
    // ended (segment complete or gone, hold passed); -1 when neither exists.
    int64_t FrontSegmentId(int64_t now);
    // Milliseconds of media the urgent window covers; unit is ms per
    // urgent-size step.
    virtual int64_t GetUrgentDuration(int64_t unit);
    // Media position (ms) where the completed run from the player's segment ends.
    virtual int64_t GetDownloadedDuration();
    virtual std::shared_ptr<core::storage::Bucket> GetBucket();
    virtual int32_t OnPeerRanges(int64_t now, const std::shared_ptr<Peer>& peer,
                                 const protocol::base::Message& message);
    virtual int32_t OnPeerRequests(int64_t now, const std::shared_ptr<Peer>& peer,
                                   const protocol::base::Message& message);
    // Answers every request without data: not served while our own player
    // waits (the urgent window is incomplete).
    void DeclinePeerRequests(Peer& peer, const protocol::base::Message& message);
    virtual int32_t OnPieceResponse(int64_t now, const std::shared_ptr<Peer>& peer,
                                    const protocol::base::Message& message);
    virtual bool StartSchedule() = 0;
    virtual void RunSchedule(bool p2pTriggered) = 0;
    // error is 0 on every call, as for the time-outs above.
    virtual void OnTimer(int32_t argument, protocol::base::Timer* timer, int error);
    virtual void OnChannelError(int32_t code, const std::string& details);
    // Kinds adjust a direct meta before scheduling; nothing in the base.
    virtual void PrepareDirectMeta();
    // Drops every request pending at the peer (clean request) and forgets
    // its pending figures; flag clears its receive speed too.
    virtual void CancelPeerRequests(int64_t now, bool flag, const std::shared_ptr<Peer>& peer);
    // The playlist text the player gets on success (playlistReply).
    virtual void PreparePlaylistReply();
    // Arms the request timer for the playlist time-out.
    void StartMetaTimer(int64_t milliseconds);

    // protocol::base::EventListener
    void onProtocolSelectorOpen(int32_t code) override;
    void onProtocolManagerOpen(protocol::base::Manager* manager, int32_t code) override;
    void onProtocolManagerUpnpMap(protocol::base::Manager* manager, int32_t code) override;
    void onProtocolManagerClose(protocol::base::Manager* manager) override;
    void onProtocolSessionOpen(protocol::base::Session* session) override;
    void onProtocolSessionClose(protocol::base::Session* session) override;
    void onProtocolSessionMessage(protocol::base::Session* session, const protocol::base::Message& message) override;
    void onProtocolSessionStreamStatus(protocol::base::Session* session,
                                       const protocol::base::StreamStatusReport& report) override;

    // Life cycle.
    virtual bool Open();
    virtual void AttachStreamOutput(void* output, bool detach);
    virtual bool Close();
    virtual bool Pause();
    virtual bool Resume();
    virtual std::string BuildOverloadErrorJson();
    // params: the play request's parameters; contextParams: the
    // environment's custom context parameters; headers: lower-case names.
    virtual void SetParams(const json::Value& params, const json::Value& contextParams, const Headers& headers);
    virtual bool Activate(bool playerActive);
    virtual void OnPlayerFlush(int64_t now);
    virtual void UpdateResponseType();
    virtual void PostSchedule(bool p2pTriggered);
    virtual bool ReadSegmentData(int64_t segmentId, int64_t playerSegmentId, bool& discontinuity, int64_t& pieceIndex,
                                 int64_t& segmentSize, std::string& data);
    // ReadSegmentData for a reader that can send from a file: a whole
    // segment, or the completed head of one still arriving (up to
    // pieceIndex), is not read but handed over as a descriptor of its block
    // (the caller closes it; data stays empty). fd is -1 whenever the bytes
    // came in data instead.
    bool ReadSegmentOrFile(int64_t segmentId, int64_t playerSegmentId, bool& discontinuity, int64_t& pieceIndex,
                           int64_t& segmentSize, std::string& data, int& fd);
    // For a reader that sends from a file: the descriptor of the block of a
    // segment still arriving (the caller closes it), with count the run of
    // completed pieces from piece first on, counted as played. -1 (count 0)
    // when no such piece is there or the bucket keeps no files.
    int OpenPieceRun(int64_t segmentId, int32_t first, int32_t& count);
    // The same for a segment of unknown piece sizes whose first bytes
    // (arrivedSize of them) are here while the rest still arrives.
    int OpenArrivingSegment(int64_t segmentId);
    void StoreArrivingBytes(const protocol::base::Message& message);
    // First segment ending at or after mediaTime (ms), else null.
    virtual core::supernode::MetaSegment* FindSegmentByTime(int64_t mediaTime);
    virtual int64_t Seek(int64_t mediaTime);
    virtual void UpdateParams(const json::Value& params);
    virtual bool OpenP2p();
    virtual bool CloseP2p();
    virtual bool IsP2pOpen() const;
    virtual bool IsP2pSelected() const;
    virtual void StateToJson(const json::Value& request, json::Value& out);
    virtual void TrafficToJson(const json::Value& request, json::Value& out);
    virtual void PlayStateToJson(const json::Value& request, json::Value& out);
    virtual void CurrentStateToJson(json::Value& out);
    virtual void StartFarDownload(int64_t segmentId);

    core::supernode::Enviroment& GetEnvironment() const;
    boost::asio::io_context& GetIoService() const { return ioService_; }
    Manager* GetManager() const { return manager_; }
    logic::base::EventListener* GetListener() const { return listener_; }
    const char* GetKindName() const;

    // Identity.
    const int32_t kind;
    const std::string id;  // MD5 hex of the play URL key
    const std::string playUrlKey;

    // Parameters of the play request.
    struct Params {
        json::Value playParams;  // null until SetParams
        std::string taskid;
        int32_t icpCode = 0;
        bool overloadProtectEnabled = false;
        int32_t overloadProtectValue = 0;
        std::string playerHistoryKey;
        int32_t groupType = 0;
        int64_t urlTagTime = 0;  // µs
        bool openedBySlice = false;
        bool redirectMode = false;
        bool directMetaMode = false;
        bool hlsMetaForm = true;             // false: a whole-file meta
        int64_t playerInitialPosition = -1;  // ms
        int64_t playerSkipPosition = -1;     // ms
        int64_t playerSkipDuration = 0;      // ms
    };

    // Requests of the open sequence and their figures.
    struct OpenFigures {
        // Tries and server answers of the current open; every open starts
        // them afresh.
        struct Attempts {
            int32_t gslbTries = 0;
            int32_t checksumTries = 0;
            int32_t metaTries = 0;
            int32_t segmentNotFoundCount = 0;
            int32_t gslbServerResponseCode = 0;
            int32_t gslbServerErrorCode = -1;
            int32_t checksumServerResponseCode = 0;
            int32_t metaServerResponseCode = 0;
        };
        Attempts attempts;
        std::shared_ptr<core::supernode::HttpDownloader> download;
        std::string gslbRequestUrl;
        std::string gslbAddressOverride;
        std::string proxyHost;
        int32_t proxyTries = 0;
        int32_t metaLoadCount = 0;
        std::string gslbServerErrorDetails;
        int64_t createTime = 0;
        int64_t openTime = 0;
        int64_t activeTime = 0;
        int64_t channelOpenedTime = 0;
        int64_t closeTime = 0;
        int64_t gslbLoadTime = 0;
        int64_t gslbReloadInterval = 0;
        int32_t gslbReloadTimes = 0;
        int64_t checksumLoadTime = 0;
        int64_t metaLoadTime = 0;
        int64_t metaLastLoadTime = 0;
        int64_t firstSegmentLoadTime = 0;
        int64_t mediaStartTime = 0;
        std::string checksumText;
        // Scheduler addresses tried in turn after the URL's own host, and the
        // host an on-demand channel tries once when its scheduler never connects.
        std::string gslbFixedAddresses = kGslbFixedAddresses;
        std::string gslbFallbackProxyHost = kGslbFallbackProxyHost;
        std::string gslbEncryptUrl;
    };

    // The reply to the waiting player request.
    struct Reply {
        bool replied = false;
        int32_t metaResponseCode = 0;
        std::string metaResponseDetails;
        std::string metaResponseType;
        std::string metaResponseBody;
        std::string overloadErrorText;
        std::string replyPlayList;         // the meta's play list text at reply time
        std::string playlistReply;         // the playlist text a successful reply carries
        std::string playlistReplySummary;  // one line naming its segments, for logs
    };

    // Player and download figures.
    struct PlayerFigures {
        int64_t playerSegmentId = -1;
        int64_t urgentSegmentId = -1;
        int64_t urgentSegmentEndId = -1;
        int64_t completedSegmentId = -1;
        int64_t playerSegmentIndex = -1;
        int64_t playerSkipBeginSegmentId = -1;
        int64_t playerSkipEndSegmentId = -1;
        int64_t playerSkipInitSegmentId = -1;
        bool skipNoticed = false;
        int32_t urgentIncompleteCount = 0;
        int32_t otherPeerRequestCount = 0;
        int64_t playerFlushTime = 0;
        int64_t playerFlushInterval = 0;
        int64_t playerFlushMaxInterval = 0;
        int64_t lastPlayerRequestTime = 0;
        int64_t firstPlayerRequestTime = 0;
        // Segments a player request waits for while their pieces arrive, with
        // the µs of the latest such request. A download of one of them is never
        // dropped for being behind the urgent segment.
        std::map<int64_t, int64_t> awaitedSegments;
        uint32_t stageFlags = 0;  // one bit per stage report already sent
        int64_t urgentIndex = -1;
        bool skipDone = false;
        bool playerBufferSkipped = false;
        int64_t scheduleTime = 0;          // µs of the last scheduling pass
        int64_t fullScheduleTime = 0;      // µs of the last full pass
        int64_t pieceOwnersCountTime = 0;  // µs of the last recount of piece owners
        int64_t rangesTriggerTime = 0;     // µs a peer's new ranges last woke the schedule
    };

    // Peers and protocol state.
    struct Peers {
        std::shared_ptr<protocol::base::Pool> pool;
        std::shared_ptr<BlockRequestSchedule> schedule;
        PeerList stablePeers;  // CDN sessions
        PeerList otherPeers;   // P2P sessions
        protocol::base::Message rangesMessage;
        bool rangesStale = false;  // pieces arrived since rangesMessage was built
        int64_t rangesBuildTime = 0;
        int64_t rangesShareTime = 0;
        int64_t peerReceiveTimeout = kPeerReceiveTimeout;
        // No piece pending at a stable peer can time out before this engine
        // time (µs); 0: unknown. Set by a walk that used stableCheckTimeout.
        int64_t stableCheckTime = 0;
        int64_t stableCheckWalkTime = 0;
        int64_t stableCheckTimeout = 0;
        int64_t maxSleepTime = kMaxSleepTime;
        int64_t maxSilentTime = kMaxSilentTime;
        bool opened = false;
        bool paused = false;
        int32_t stateSlotIndex = -1;
    };

    // Read-only views for the local server, the manager and the collectors.
    const core::supernode::Url& GetPlayUrl() const { return playUrl_; }
    const core::supernode::Context& GetContext() const { return context_; }
    const core::supernode::MetaData& GetMeta() const { return meta_; }
    const StatData& GetStats() const { return stats_; }
    const Params& GetParams() const { return params_; }
    const OpenFigures& GetOpenFigures() const { return open_; }
    const Reply& GetReply() const { return reply_; }
    const PlayerFigures& GetPlayerFigures() const { return player_; }
    const Peers& GetPeers() const { return peers_; }
    // Where the manager opened the channel from: its P2P group, whether a
    // slice request (not a playlist) opened it, and the URL's tag time (µs).
    void SetOrigin(int32_t group, bool fromSlice, int64_t tagTime);

protected:
    // Reads "playpos", "skippos", "skipduration" and "overLoadProtect".
    void ReadPositionParams();
    // Reads the present "overLoadProtect" of the play parameters.
    void ReadOverloadProtect();
    // Media start (ms) of a segment as this kind counts it.
    int64_t SegmentStart(const core::supernode::MetaSegment& segment) const;
    // The player's segment index, 0 when it lies outside the meta.
    size_t PlayerIndex() const;
    // The memory bucket when the kind keeps its media in memory only, else
    // the default bucket.
    std::shared_ptr<core::storage::Bucket> ChooseBucket(bool memoryOnly);
    // What every kind does once its meta is known: forget the peers and let
    // the pool pick the transports.
    bool StartTransports();
    // Sends the scheduler request for the play URL as it now stands.
    void RequestGslbForPlayUrl();

    core::supernode::Url playUrl_;  // its query gets the request parameters
    core::supernode::Context context_;
    core::supernode::MetaData meta_;
    tools::collector::ClientTraffic traffic_;
    std::shared_ptr<tools::collector::ReportClient> reportClient_;
    StatData stats_;
    Params params_;
    OpenFigures open_;
    Reply reply_;
    PlayerFigures player_;
    Peers peers_;
    protocol::base::Timer requestTimer_;
    protocol::base::Timer scheduleTimer_;

private:
    void ResetOpenFigures();
    // Open sequence steps.
    void StartRequest(const char* tag, int64_t timeoutMs, void (Channel::*onTimeout)(int));
    void OnGslbComplete(core::supernode::HttpDownloader& downloader);
    void OnChecksumComplete(core::supernode::HttpDownloader& downloader);
    void OnMetaComplete(core::supernode::HttpDownloader& downloader);
    void OnMetaParsed(core::supernode::HttpDownloader& downloader);
    void FinishDirectGslbFallback();
    void SwitchMetaNode();
    void FindSkipWindow();
    void AppendSlaveNodes();
    void PreloadCachedSegments();
    void MarkLoadedFromCache(core::supernode::MetaSegment& segment, int64_t bytes);
    // Stages marked in stageFlags go out once per channel object.
    bool SendStageOnce(int32_t stage, const std::string& endpoint, int64_t value);
    void SendStage(int32_t stage, const std::string& endpoint, int64_t value, int32_t error);
    // Piece flow steps.
    core::supernode::MetaSegment* FindResponseSegment(int64_t segmentId, int32_t pieceType, int64_t pieceId);
    // A piece of a response that passed its checks, waiting to be stored.
    struct VerifiedPiece {
        core::supernode::MetaSegment* segment;
        core::supernode::MetaPiece* piece;
        const std::string* data;
    };
    void StorePieces(int64_t now, Peer& peer, const std::vector<VerifiedPiece>& pieces, int32_t& result);
    static bool FollowsInBlock(const VerifiedPiece& before, const VerifiedPiece& next);
    bool WritePieceRun(const std::vector<VerifiedPiece>& pieces, size_t first, size_t end, int32_t& result);
    bool StorePiece(int64_t now, Peer& peer, core::supernode::MetaSegment& segment, core::supernode::MetaPiece& piece,
                    const std::string& data, int32_t& result);
    void NotePieceWritten(int64_t now, Peer& peer, core::supernode::MetaSegment& segment,
                          core::supernode::MetaPiece& piece, size_t length, int32_t& result);
    void OnPieceStored(int64_t now, Peer& peer, core::supernode::MetaSegment& segment,
                       core::supernode::MetaPiece& piece, size_t length);
    void OnSegmentCompleted(int64_t now, core::supernode::MetaSegment& segment);
    bool VerifyResponse(Peer& peer, const core::supernode::MetaSegment& segment,
                        const core::supernode::MetaPiece& piece, const std::string& data);
    bool ResetIfEvicted(core::supernode::MetaSegment& segment, core::storage::Bucket* bucket);
    void SendMonitorReports(core::supernode::MetaSegment& segment);
    bool ReadWholeSegment(core::supernode::MetaSegment& segment, core::storage::Bucket& bucket, std::string& data);
    // Set only during ReadSegmentOrFile: where a segment's file goes.
    int* wholeSegmentFd_ = nullptr;
    // A schedule pass is posted and has not run yet: [0] plain, [1] for peers.
    bool scheduleQueued_[2] = {false, false};
    bool ReadOnePiece(core::supernode::MetaSegment& segment, size_t pieceIndex, core::storage::Bucket& bucket,
                      std::string& data);
    void MarkPiecePlayed(core::supernode::MetaSegment& segment, size_t pieceIndex);
    void ReadCompletedPrefix(core::supernode::MetaSegment& segment, core::storage::Bucket& bucket, int64_t& pieceIndex,
                             std::string& data);
    // Protocol events.
    PeerList& ListFor(bool cdn) { return cdn ? peers_.stablePeers : peers_.otherPeers; }
    std::shared_ptr<Peer> FindPeer(PeerList& list, const protocol::base::Session* session);
    int32_t RemovePeersOf(PeerList& list, int32_t protocolType, const protocol::base::Session* only);
    int32_t CountPeersOf(const PeerList& list, int32_t protocolType) const;
    void ArmManagerReopen(protocol::base::Manager* manager);
    void StoreServerAddresses();
    // Parts of CurrentStateToJson.
    void CurrentInfoToJson(json::Value& info);
    void CurrentStatsToJson(json::Value& out);
    void CurrentConnectionsToJson(json::Value& out);
    void ClearSegments();
    int64_t BufferableLengthWithPeers(int64_t& start);
    int64_t BufferableLengthAlone(int64_t unit, int64_t& start);

    // The passes that work on the channel's figures, and the tests' seam.
    friend class BlockRequestSchedule;
    friend class vod::SchedulePasses;
    friend struct ChannelTestAccess;

    Manager* manager_;
    boost::asio::io_context& ioService_;
    logic::base::EventListener* listener_;  // the local server; null in tests
};

}  // namespace logic::base
