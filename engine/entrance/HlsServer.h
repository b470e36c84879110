#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/common/FolderGuard.h"
#include "engine/core/supernode/HttpConnectionListener.h"
#include "engine/core/supernode/HttpServer.h"
#include "engine/logic/base/EventListener.h"
#include "engine/tools/collector/SupportCallback.h"

namespace core::common {
class SteadyTimer;
}

namespace boost::asio {
class io_context;
}
namespace json {
class Value;
}
namespace core::supernode {
class Enviroment;
class MetaSegment;
}  // namespace core::supernode
namespace logic::base {
class Manager;
}
namespace logic::download {
class HttpManager;
}
namespace tools::collector {
class SupportSession;
}
namespace tools::speedtest {
class SpeedTest;
}

namespace core::entrance {

class ChannelNotify;
class LogPipe;
class RTSPServerFilter;
class SystemSnapshot;
struct ChannelSegmentRequest;

// The engine's local HTTP API: matches each request's path against a fixed
// route table and hands it to one handler per route. Owns the channel
// manager, the support session and the speed test. Engine thread only,
// except Activate. Always held by a shared pointer.
class HlsServer : public supernode::HttpServer,
                  public supernode::HttpConnectionListener,
                  public logic::base::EventListener,
                  public tools::collector::SupportCallback,
                  public std::enable_shared_from_this<HlsServer> {
public:
    static constexpr const char* kServerName = "HLS";
    static constexpr uint32_t kBackupPort = 6188;
    static constexpr int64_t kDefaultNotifyTimeout = 300000000;  // microseconds
    static constexpr int kHousekeepingSeconds = 5;
    static constexpr uint32_t kMinChannelCapacity = 1;
    static constexpr uint32_t kMaxChannelCapacity = 10;
    // Below the data folder when no download folder is configured.
    static constexpr const char* kDownloadFolderName = "rvn-downloads";

    HlsServer(int64_t moduleStartTime, boost::asio::io_context& ioService, std::shared_ptr<LogPipe> logPipe);
    ~HlsServer() override;

    // Reads the channel and server settings of the start-up configuration.
    void Configure(const json::Value& config);
    // Listens (falling back to the backup port, then any free port, when
    // allowFallback), then initialises the channel manager and starts the
    // housekeeping timer. port: in, the wanted port; out, the bound one.
    bool StartService(const std::string& address, uint32_t& port, bool allowFallback);
    // Everything the server runs stops: listener, connections, support
    // session, channels, speed test. Idempotent; the destructor calls it.
    void Shutdown();
    // When the application becomes active (on the engine thread, where the
    // main service hands it): -1 while closing, 0 when the listener is
    // healthy, 1 when a restart was posted (one at a time).
    int Activate();
    // The port the listener is bound to (or, during a restart, is bound to
    // again); 0 before it first listens. Any thread.
    int32_t ListeningPort() const { return listeningPort_.load(); }
    void OnNetworkTypeChanged(int32_t type);

    bool Start(const std::string& address, uint32_t& port, bool allowFallback, bool reuseAddress) override;
    bool Stop() override;
    bool Restart() override;

    // The router: true when a route took the request; false lets the
    // connection answer 404.
    bool HandleRequest(supernode::HttpConnection* connection) override;
    // Whether a request with this Host header value (empty: none) is
    // answered.
    static bool IsAcceptedHost(const std::string& host);
    // No route reads a request body: routes take their query alone, whatever
    // the method. A short body (a form a browser posts, an RTSP
    // GET_PARAMETER keep-alive) is read and left unused, counted in the
    // server's budget of unfinished requests; a request that announces more
    // is refused with 413 before any of it is read.
    static constexpr int64_t kMaxIgnoredBodySize = 4096;
    int64_t MaxBodySize(const supernode::HttpConnection& connection) const override;

    // One handler per route; each answers through the connection and returns
    // true.
    virtual bool ServePlay(supernode::HttpConnection* connection);
    virtual bool ServePlayStop(supernode::HttpConnection* connection);
    virtual bool ServePlayPause(supernode::HttpConnection* connection);
    virtual bool ServePlayResume(supernode::HttpConnection* connection);
    virtual bool ServePlaySlice(supernode::HttpConnection* connection);
    virtual bool ServePlayFile(supernode::HttpConnection* connection);
    virtual bool ServePlayCache(supernode::HttpConnection* connection);
    virtual bool ServePlayLocal(supernode::HttpConnection* connection);
    virtual bool ServeControlParams(supernode::HttpConnection* connection);
    virtual bool ServeShowPlayer(supernode::HttpConnection* connection);
    virtual bool ServeShowConsole(supernode::HttpConnection* connection);
    virtual bool ServeCrossDomain(supernode::HttpConnection* connection);
    virtual bool ServeLogPipe(supernode::HttpConnection* connection);
    virtual bool ServeLogText(supernode::HttpConnection* connection);
    virtual bool ServeStateAll(supernode::HttpConnection* connection);
    virtual bool ServeStateCurrent(supernode::HttpConnection* connection);
    virtual bool ServeReportTraffic(supernode::HttpConnection* connection);
    virtual bool ServeReportCommon(supernode::HttpConnection* connection);
    virtual bool ServeStateDownloads(supernode::HttpConnection* connection);
    virtual bool ServeStateOk(supernode::HttpConnection* connection);
    virtual bool ServeStatePlay(supernode::HttpConnection* connection);
    virtual bool ServeStateList(supernode::HttpConnection* connection);
    virtual bool ServeStateResource(supernode::HttpConnection* connection);
    virtual bool ServeStateConfig(supernode::HttpConnection* connection);
    virtual bool ServeDownloadAdd(supernode::HttpConnection* connection);
    virtual bool ServeDownloadAction(const std::string& action, supernode::HttpConnection* connection);
    virtual bool ServeDownloadOffline(supernode::HttpConnection* connection);
    virtual bool ServeDownloadOnline(supernode::HttpConnection* connection);
    virtual bool ServeSupportOpen(supernode::HttpConnection* connection);
    virtual bool ServeSupportStop(supernode::HttpConnection* connection);
    virtual bool ServeSupportState(supernode::HttpConnection* connection);
    virtual bool ServeSpeedStart(supernode::HttpConnection* connection);
    virtual bool ServeSpeedResult(supernode::HttpConnection* connection);
    virtual bool ServeSpeedStop(supernode::HttpConnection* connection);
    // Every path beginning with "/stream": a real-time stream as FLV or TS.
    virtual bool ServeStream(supernode::HttpConnection* connection);

    void OnPieceDataComplete(logic::base::Channel* channel, int64_t segmentId, int64_t pieceIndex) override;
    void OnSegmentBytesArrived(logic::base::Channel* channel, int64_t segmentId, int64_t arrived) override;
    // Waiting player requests (see ChannelNotify). AddWaitingRecord sweeps
    // first and parses the request's range.
    std::shared_ptr<ChannelNotify> AddWaitingRecord(const std::string& channelId, int64_t segmentId, int32_t nextPiece,
                                                    int32_t sentBytes,
                                                    const std::shared_ptr<supernode::HttpConnection>& connection);
    void SweepWaitingList();
    void CheckWaitingTimeouts();
    // The smallest segment a player of the channel still waits for, or
    // startId when that is smaller or nobody waits.
    int64_t GetUrgentSegment(int64_t startId, const std::string& channelId) const;
    const std::list<std::shared_ptr<ChannelNotify>>& GetWaitingRecords() const { return waiting_; }
    // Moves a channel's play position; false when no channel plays url.
    bool SeekChannel(const std::string& url, double seconds);
    // Fills request with the stored segment at its media time; sets done.
    void ReadChannelSegment(ChannelSegmentRequest& request);

    void collectSupportInfo(const json::Value& params, json::Value& out, int64_t& newestTime) override;

    // Every query parameter as a string member of out.
    static void QueryToJson(const supernode::HttpConnection& connection, json::Value& out);
    // The URL to play from the "url" and "enc" parameters, decoded and with
    // one level of local play URL unwrapped; empty when there is none, or
    // when it is too long to be one: its "url" parameter inflates ("defb64")
    // past the longest URL a request can carry (HttpConnection::kMaxUrlSize),
    // which the router refuses.
    struct PlayUrlParam {
        std::string url;
        bool tooLong = false;
    };
    static PlayUrlParam DecodePlayUrlParam(const std::map<std::string, std::string>& params);
    // The URL to play of a request: the router's decoding of the request it
    // is routing, or a decoding of its parameters.
    std::string PlayUrlOf(const supernode::HttpConnection& connection) const;
    // When url is a local play URL carrying another URL, replaces url and enc
    // with the inner ones (Base64-decoded when their enc asks for it).
    static void UnwrapLocalUrl(std::string& url, std::string& enc);

    logic::base::Manager& GetManager() const { return *manager_; }
    logic::download::HttpManager& GetDownloads() const { return *downloads_; }
    supernode::Enviroment& GetEnvironment() const { return environment_; }
    RTSPServerFilter& GetStreamFilter() const { return *streamFilter_; }

    const int64_t moduleStartTime;  // seconds since 1970
    // The only folders "/play/local" serves files from: the engine's data,
    // cache, media and download folders.
    std::vector<std::string> localFileFolders;
    // Where offline downloads may write: the download folder (it also takes
    // relative paths) and the media folder.
    std::vector<std::string> downloadFolders;
    std::string dataDirectory;
    bool autoActive = false;
    int64_t notifyTimeout = kDefaultNotifyTimeout;  // microseconds

protected:
    // Lets an embedder bring its own channel kinds; before StartService.
    void UseManager(std::shared_ptr<logic::base::Manager> manager) { manager_ = std::move(manager); }

private:
    using Timer = core::common::SteadyTimer;

    static constexpr const char* kJsonUtf8 = "application/json; charset=utf-8";

    // Answers 414 when the request's "url" parameter is too long to be a
    // URL; false, and nothing sent, otherwise.
    bool RefuseOverlongPlayUrl(supernode::HttpConnection& connection);
    bool RouteRequest(supernode::HttpConnection* connection);
    // The answer of a route whose handler this build does not have yet.
    void AnswerSpeedTest(supernode::HttpConnection* connection);
    void AnswerStreamPlayRequests(logic::base::Channel& channel);
    void SendJson(supernode::HttpConnection* connection, const json::Value& reply, const char* contentType,
                  bool styled = false);
    void AnswerDownloadState(supernode::HttpConnection* connection, int code, const std::string& message);
    void ArmHousekeeping();
    // The answer of "/play" when no channel serves its URL: refused by the
    // manager, or closed while the request waited for its playlist.
    void AnswerNoChannel(supernode::HttpConnection* connection);
    // The answer of "/play" from a channel that has replied; asks the
    // channel for its content type again when refreshType.
    void AnswerPlay(supernode::HttpConnection* connection, logic::base::Channel& channel, bool refreshType, bool first);
    void AnswerSliceNow(supernode::HttpConnection* connection, logic::base::Channel& channel, int64_t segmentId);
    bool ContinueRecord(const std::shared_ptr<ChannelNotify>& record, logic::base::Channel& channel);
    bool SendPieceRun(ChannelNotify& record, logic::base::Channel& channel, const supernode::MetaSegment& segment,
                      int32_t& offset);
    void SendArrivedBytes(ChannelNotify& record, logic::base::Channel& channel);
    // Sends more of a waiting answer once its connection has drained.
    void ResumeRecord(const std::shared_ptr<ChannelNotify>& record);
    void QueueArrivalPass(const std::shared_ptr<ChannelNotify>& record);
    void SendArrivedPieces();
    void TriggerLiveUrgent(logic::base::Channel& channel, int64_t segmentId);
    void NoteLatestWaiting(const std::shared_ptr<ChannelNotify>& record);
    void CloseWaitingConnections();
    void OnHousekeepingTimer();

    boost::asio::io_context& ioService_;
    supernode::Enviroment& environment_;
    std::shared_ptr<LogPipe> logPipe_;
    std::shared_ptr<tools::collector::SupportSession> supportSession_;
    std::shared_ptr<logic::base::Manager> manager_;
    std::shared_ptr<tools::speedtest::SpeedTest> speedTest_;
    std::shared_ptr<logic::download::HttpManager> downloads_;
    std::unique_ptr<SystemSnapshot> system_;
    std::unique_ptr<Timer> housekeeping_;
    std::list<std::shared_ptr<ChannelNotify>> waiting_;
    // Waiting answers with pieces completed since the last arrival pass;
    // one pass at a time is queued.
    std::vector<std::shared_ptr<ChannelNotify>> arrivedFor_;
    bool arrivalPassQueued_ = false;
    std::unique_ptr<RTSPServerFilter> streamFilter_;
    // Per on-demand channel, the waiting record whose connection was active
    // last; rebuilt by every time-out check.
    std::map<std::string, std::shared_ptr<ChannelNotify>> latestWaiting_;
    // Guards localFileFolders; kept so their resolved paths are too.
    common::FolderGuard localFileGuard_{{}};
    bool closing_ = false;
    bool shutDown_ = false;
    std::atomic<int32_t> listeningPort_{0};
    // The request being routed and its URL to play, decoded once for the
    // router's check and the route alike.
    const supernode::HttpConnection* routed_ = nullptr;
    PlayUrlParam routedPlayUrl_;
};

}  // namespace core::entrance
