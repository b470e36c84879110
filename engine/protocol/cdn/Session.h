#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/core/supernode/Url.h"
#include "engine/protocol/base/Message.h"
#include "engine/protocol/base/Session.h"
#include "engine/protocol/base/Timer.h"
#include "engine/protocol/cdn/RangeRequest.h"

namespace core::supernode {
class Context;
class HttpDownloader;
}  // namespace core::supernode

namespace protocol::cdn {

class Manager;

// Fetches pieces of a channel's segments from one CDN node with plain HTTP
// GETs, one at a time, each covering a run of neighbouring pieces of one
// segment through a byte range. Pieces are handed to the channel as soon as
// their bytes have arrived. The primary session works from the channel's own
// playlist; a node session first fetches the playlist from its node.
// Engine thread only.
class Session : public base::Session, public core::supernode::HttpDownloaderListener {
public:
    static constexpr int32_t kMetaTimerId = 1;
    static constexpr int32_t kRangeTimerId = 2;
    static constexpr int64_t kMetaStartDelay = 5000;  // ms after Open
    static constexpr int64_t kMetaTimeout = 10000;    // ms
    static constexpr int32_t kMaxMetaTries = 3;
    static constexpr int32_t kDefaultRangeTimeout = 30000;      // ms
    static constexpr int32_t kFreeFailureReports = 10;          // before the rate limit
    static constexpr int64_t kFailureReportInterval = 5000000;  // µs
    static constexpr int64_t kAttachedSpeed = 1;                // bytes per second
    static constexpr int64_t kParsedMetaSpeed = 200000;         // bytes per second
    static constexpr const char* kMetaTag = "cdn::meta";
    static constexpr const char* kRangeTag = "cdn::range-data";
    // Query parameter of a node URL naming the segment path to use at once.
    static constexpr const char* kAttachParam = "__rvn_attach__";

    // An empty nodeUrl makes the primary session.
    Session(Manager* manager, const std::string& nodeUrl, int32_t index);
    ~Session() override;

    void OnTimer(int32_t timerId, base::Timer* fired, int error) override;
    bool Open() override;
    bool Close() override;
    bool SendMessage(const base::Message& message) override;
    int64_t GetReceiveSpeed() override;
    int64_t UpdateReceiveSpeed(int64_t now, bool force) override;
    int32_t OnHttpData(core::supernode::HttpDownloader* data) override;
    void OnHttpComplete(core::supernode::HttpDownloader* completed) override;

    // A node session that is still waiting for its first playlist request
    // asks for it now.
    void TriggerActive();
    // Drops every queued and running range without telling the channel.
    void CleanPendingRequests();

    // The session that works from the channel's own playlist.
    bool IsPrimary() const { return primary_; }
    int32_t SessionIndex() const { return sessionIndex_; }
    // Steers the rewrite of segment URLs.
    const core::supernode::Url& SegmentHost() const { return segmentHost_; }

private:
    friend struct SessionTestAccess;

    core::supernode::Url nodeLocation_;
    core::supernode::Url segmentHost_;  // steers the rewrite of segment URLs
    core::supernode::MetaData ownMeta_;
    std::shared_ptr<core::supernode::HttpDownloader> download_;
    // The last range download while it holds its connection to the node
    // open: the next range goes out on that connection.
    std::shared_ptr<core::supernode::HttpDownloader> keptDownload_;
    base::Timer timer_;
    RangeRequest currentRange_;
    std::map<int64_t, RangeRequest> pendingRanges_;  // by segment id
    bool primary_ = false;
    int32_t sessionIndex_ = 0;
    int32_t metaTryCount_ = 0;
    int32_t failureReportCount_ = 0;
    int64_t lastFailureReportTime_ = 0;            // engine µs
    int64_t metaRequestTime_ = 0;                  // engine µs
    int32_t rangeTimeout_ = kDefaultRangeTimeout;  // ms
    int64_t receiveSpeed_ = 0;                     // bytes per second
    int64_t rangeStartTime_ = 0;                   // engine µs
    int64_t rangeReceivedBytes_ = 0;

    core::supernode::MetaData& ChannelMeta() const;
    core::supernode::Context& ChannelContext() const;
    const char* KindName() const;
    const char* AddressPrefix() const { return primary_ ? "* " : ""; }
    void TakeRemoteAddress(const core::supernode::HttpDownloader& from);
    void DropDownload(const char* reason);
    // A download that was replaced reported data or its end.
    void LogExpired(const char* event, const core::supernode::HttpDownloader& stale) const;
    void AttachNodePath(int32_t pathIndex);
    void RequestMeta();
    void OnMetaTimeout();
    void OnMetaComplete(const core::supernode::HttpDownloader& reply);
    int32_t QueueRequest(const base::Message::Request& request, core::supernode::MetaData& meta);
    std::string ChooseSegmentUrl(const core::supernode::MetaSegment& segment) const;
    std::string RewriteToSegmentHost(const std::string& url) const;
    std::string AddQueryParams(std::string url) const;
    void StartRangeDownload();
    bool CutArrivedPieces(const core::supernode::HttpDownloader& data, base::Message& message);
    bool CutArrivingWholeFile(const core::supernode::HttpDownloader& data, base::Message& message);
    void CutWholeBody(const core::supernode::HttpDownloader& reply, base::Message& message);
    void OnRangeComplete(const core::supernode::HttpDownloader& reply);
    void ReportFailedRange();
    void AppendUndelivered(base::Message& message) const;
    void OnRangeTimeout();
    void SendNotTaken(size_t count);
    base::Message::Response MakeResponse(const core::supernode::MetaPiece& piece) const;
};

}  // namespace protocol::cdn
