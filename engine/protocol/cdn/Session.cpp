#include "engine/protocol/cdn/Session.h"

#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/TypeNames.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/cdn/Manager.h"

namespace protocol::cdn {

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;
using core::supernode::HttpDownloader;
using core::supernode::MetaData;
using core::supernode::MetaPiece;
using core::supernode::MetaSegment;

namespace {

constexpr LogScope kSessionLog{"protocol::cdn::Session"};

bool Succeeded2xx(const HttpDownloader& download) {
    return download.GetResponse().succeeded && download.GetResponse().responseCode >= 200 &&
           download.GetResponse().responseCode <= 299;
}

// 0 and 80 both mean the default HTTP port.
bool SamePort(uint16_t a, uint16_t b) { return (a == 0 ? 80 : a) == (b == 0 ? 80 : b); }

void AppendQuery(std::string& url, const std::string& pair) {
    url += url.find('?') == std::string::npos ? "?" : "&";
    url += pair;
}

}  // namespace

Session::Session(Manager* owner, const std::string& nodeUrl, int32_t index)
    : base::Session(owner, nodeUrl), timer_(owner->ioService), sessionIndex_(index) {
    const MetaData& channelMeta = ChannelMeta();
    primary_ = nodeUrl.empty();
    if (primary_) {
        ownMeta_ = channelMeta;
        remoteId = ownMeta_.GetOrigin().metaUrl;
        receiveSpeed_ = channelMeta.GetOrigin().metaDownloadSpeed;
        if (!ownMeta_.segments.empty()) segmentHost_.Parse(ownMeta_.segments.front().url);
    } else {
        ownMeta_.FollowReadingRules(channelMeta);
        ownMeta_.SetMetaUrl(nodeUrl);
    }
    nodeLocation_.Parse(ownMeta_.GetHeader().nodeUrl.empty() ? ownMeta_.GetOrigin().metaUrl
                                                             : ownMeta_.GetHeader().nodeUrl);
    addressText = core::common::FormatString("%s%s:%u", AddressPrefix(), nodeLocation_.host.c_str(),
                                             nodeLocation_.port == 0 ? 80u : nodeLocation_.port);
}

Session::~Session() {
    // A running download would otherwise call a listener that is gone.
    if (download_) download_->Stop();
}

MetaData& Session::ChannelMeta() const { return manager->pool->GetMeta(); }

core::supernode::Context& Session::ChannelContext() const { return manager->pool->GetContext(); }

const char* Session::KindName() const { return core::common::GetChannelTypeName(ChannelMeta().GetOrigin().type); }

void Session::TakeRemoteAddress(const HttpDownloader& from) {
    if (!from.GetResponse().remoteAddress.empty()) addressText = AddressPrefix() + from.GetResponse().remoteAddress;
}

void Session::DropDownload(const char* reason) {
    if (!download_) return;
    download_->LogResult(reason);
    download_->Stop();
    download_.reset();
}

bool Session::Open() {
    if (ready) return true;
    base::Session::Open();
    metaRequestTime_ = 0;
    failureReportCount_ = 0;
    lastFailureReportTime_ = 0;
    if (!ownMeta_.GetOrigin().baseUrl.empty()) {
        ready = true;
        if (receiveSpeed_ <= 0) receiveSpeed_ = kParsedMetaSpeed;
        manager->listener->onProtocolSessionOpen(this);
        return true;
    }
    const auto attach = nodeLocation_.query.find(kAttachParam);
    if (attach != nodeLocation_.query.end()) {
        AttachNodePath(core::common::ToInt(attach->second, 0));
        ready = true;
        receiveSpeed_ = kAttachedSpeed;
        manager->listener->onProtocolSessionOpen(this);
        return true;
    }
    metaTryCount_ = 0;
    ScheduleTimer(kMetaTimerId, timer_, kMetaStartDelay);
    return true;
}

void Session::AttachNodePath(int32_t pathIndex) {
    ownMeta_ = ChannelMeta();
    for (MetaSegment& segment : ownMeta_.segments) {
        if (pathIndex >= 0 && static_cast<size_t>(pathIndex) < segment.paths.size()) {
            segment.url = segment.paths[static_cast<size_t>(pathIndex)];
        }
        segment.paths.clear();
    }
}

bool Session::Close() {
    base::Session::Close();
    timer_.Cancel();
    if (download_) {
        download_->Stop();
        download_.reset();
    }
    keptDownload_.reset();
    return true;
}

void Session::OnTimer(int32_t timerId, base::Timer* fired, int error) {
    if (fired != &timer_ || !opened) return;
    timer_.Cancel();
    if (timerId == kMetaTimerId) {
        OnMetaTimeout();
    } else if (timerId == kRangeTimerId) {
        OnRangeTimeout();
    }
}

void Session::TriggerActive() {
    if (primary_ || ready || metaRequestTime_ != 0) return;
    kSessionLog(kLogInfo, "[%s]Trigger active, session(%s), channel(%s)....", KindName(), addressText.c_str(),
                ChannelMeta().GetOrigin().channelId.c_str());
    RequestMeta();
}

void Session::RequestMeta() {
    metaRequestTime_ = GetTickMicroseconds();
    DropDownload("cancel");
    download_ = std::make_shared<HttpDownloader>(manager->ioService, this);
    ScheduleTimer(kMetaTimerId, timer_, kMetaTimeout);
    download_->SetLogLabels(kMetaTag, ChannelMeta().GetOrigin().channelId);
    const auto starting = download_;
    starting->Start(remoteId, false);
}

void Session::OnMetaTimeout() {
    DropDownload("timeout");
    const int32_t previous = metaTryCount_++;
    if (previous >= 1) {
        kSessionLog(kLogError,
                    "[%s]Meta timeout for url(%s), channel(%s), %d try "
                    "times, %s",
                    KindName(), ownMeta_.GetOrigin().metaUrl.c_str(), ChannelMeta().GetOrigin().channelId.c_str(),
                    metaTryCount_, metaTryCount_ < 4 ? "retry again ..." : "meta failed");
    }
    if (metaTryCount_ <= kMaxMetaTries) RequestMeta();
}

void Session::OnMetaComplete(const HttpDownloader& reply) {
    const bool ok = reply.GetResponse().succeeded && reply.GetResponse().responseCode == 200;
    kSessionLog(kLogInfo, "[%s]Meta complete %s, url(%s), channel(%s)", KindName(), ok ? "OK" : "FAILED",
                reply.GetTarget().url.c_str(), ChannelMeta().GetOrigin().channelId.c_str());
    if (reply.GetResponse().succeeded) TakeRemoteAddress(reply);
    // Any other outcome waits for the armed time-out to ask again.
    if (!Succeeded2xx(reply)) return;
    receiveSpeed_ = reply.GetFigures().speed;
    rangeReceivedBytes_ = reply.GetFigures().totalBytes;
    timer_.Cancel();
    ownMeta_.SetChannel(ownMeta_.GetOrigin().type, ChannelMeta().GetOrigin().channelId,
                        ownMeta_.GetOrigin().channelUrl);
    ownMeta_.SetBaseUrl(reply.GetTarget().url);
    if (ownMeta_.ParseM3u8(reply.GetResponse().responseBody, reply.GetFigures().totalTime, true) <= 0) {
        kSessionLog(kLogError,
                    "[%s]Parse meta response failed, url(%s), channel(%s), "
                    "size(%d)",
                    KindName(), ownMeta_.GetOrigin().metaUrl.c_str(), ChannelMeta().GetOrigin().channelId.c_str(),
                    static_cast<int>(reply.GetResponse().responseBody.size()));
        return;
    }
    if (!ownMeta_.segments.empty()) segmentHost_.Parse(ownMeta_.segments.front().url);
    ready = true;
    StartRangeDownload();
    manager->listener->onProtocolSessionOpen(this);
}

bool Session::SendMessage(const base::Message& message) {
    if (!opened) return false;
    MetaData& channelMeta = ChannelMeta();
    MetaData& metaInUse = ownMeta_.GetOrigin().directMetaMode ? ownMeta_ : channelMeta;
    size_t notTaken = 0;
    // Ranges the player has already left behind are not worth finishing.
    if (currentRange_.active && currentRange_.segmentId < metaInUse.urgentSegmentId) {
        DropDownload("cancel");
        timer_.Cancel();
        currentRange_.active = false;
    }
    for (auto it = pendingRanges_.begin(); it != pendingRanges_.end();) {
        if (it->first >= channelMeta.urgentSegmentId) break;
        notTaken += it->second.pieces.size();
        it = pendingRanges_.erase(it);
    }
    for (const base::Message::Request& request : message.requests) {
        if (request.pieceId == -1) {
            receiveSpeed_ = -1;
            rangeReceivedBytes_ = 0;
            rangeStartTime_ = 0;
            CleanPendingRequests();
            return true;
        }
        notTaken += static_cast<size_t>(QueueRequest(request, metaInUse));
    }
    StartRangeDownload();
    if (notTaken > 0) SendNotTaken(notTaken);
    return true;
}

int32_t Session::QueueRequest(const base::Message::Request& request, MetaData& meta) {
    MetaSegment* segment = nullptr;
    if (request.segmentId >= 0) {
        segment = meta.FindSegment(request.segmentId);
    } else {
        const int64_t at = meta.FindSegmentIndexByPieceId(request.pieceType, request.pieceId);
        if (at >= 0 && static_cast<size_t>(at) < meta.segments.size()) {
            segment = &meta.segments[static_cast<size_t>(at)];
        }
    }
    if (segment == nullptr) {
        kSessionLog(kLogError,
                    "[%s]Send piece from session(%s) not found, type(%s), "
                    "id(%ld), ignore it for channel(%s)",
                    KindName(), addressText.c_str(), core::common::GetPieceTypeName(request.pieceType),
                    static_cast<long>(request.pieceId), ChannelMeta().GetOrigin().channelId.c_str());
        return 1;
    }
    const int64_t pieceAt = segment->FindPieceIndex(request.pieceType, request.pieceId);
    if (pieceAt < 0) return 1;
    const MetaPiece& piece = segment->pieces[static_cast<size_t>(pieceAt)];
    if (currentRange_.active && currentRange_.segmentId == segment->id && currentRange_.length <= 0) {
        // The whole segment is on its way; the piece rides along.
        return currentRange_.AddPiece(piece) ? 0 : 1;
    }
    RangeRequest& entry = pendingRanges_[segment->id];
    entry.fileOffset = segment->fileOffset;
    entry.segmentId = segment->id;
    entry.segmentSize = segment->size;
    if (entry.url.empty()) entry.url = ChooseSegmentUrl(*segment);
    return entry.AddPiece(piece) ? 0 : 1;
}

std::string Session::ChooseSegmentUrl(const MetaSegment& segment) const {
    if (primary_ || ownMeta_.GetOrigin().directMetaMode) return segment.url;
    const MetaData& channelMeta = ChannelMeta();
    if (channelMeta.GetOrigin().type == MetaData::kTypeLive && !channelMeta.GetOrigin().directMetaMode &&
        sessionIndex_ >= 1 && static_cast<size_t>(sessionIndex_) <= segment.paths.size() &&
        !segment.paths[static_cast<size_t>(sessionIndex_ - 1)].empty()) {
        const std::string& backup = segment.paths[static_cast<size_t>(sessionIndex_ - 1)];
        kSessionLog(kLogInfo,
                    "[%s]Using backup url from meta, index(%d), url(%s), "
                    "channel(%s)",
                    KindName(), sessionIndex_ - 1, backup.c_str(), channelMeta.GetOrigin().channelId.c_str());
        return backup;
    }
    return RewriteToSegmentHost(segment.url);
}

std::string Session::RewriteToSegmentHost(const std::string& url) const {
    core::supernode::Url parsed;
    parsed.Parse(url);
    if (parsed.host == segmentHost_.host && SamePort(parsed.port, segmentHost_.port)) return url;
    parsed.host = segmentHost_.host;
    parsed.port = segmentHost_.port;
    for (const char* key : {"path", "proxy"}) {
        const auto value = segmentHost_.query.find(key);
        if (value != segmentHost_.query.end()) parsed.query[key] = value->second;
    }
    return parsed.ToString();
}

std::string Session::AddQueryParams(std::string url) const {
    if (url.find("&appid=") == std::string::npos && url.find("?appid=") == std::string::npos) {
        AppendQuery(url,
                    core::common::FormatString(
                        "appid=%s&rvn=%d",
                        core::common::UrlEncode(manager->pool->GetEnvironment().GetSettings().externalAppId).c_str(),
                        core::supernode::kEngineVersionNumber));
    }
    const std::string& additional = ChannelContext().GetSettings().additionalParams;
    if (!additional.empty() && url.find("&p1=") == std::string::npos && url.find("?p1=") == std::string::npos) {
        AppendQuery(url, additional);
    }
    return url;
}

void Session::StartRangeDownload() {
    while (!download_ && !pendingRanges_.empty()) {
        auto first = pendingRanges_.begin();
        currentRange_ = first->second;
        first->second.pieces.clear();
        currentRange_.TakeRun(first->second);
        if (first->second.pieces.empty()) pendingRanges_.erase(first);
        // Every piece already complete: nothing to fetch for this entry.
        if (currentRange_.pieces.empty()) continue;

        // A segment's ranges, and the segments after it, follow each other on
        // one connection to the node instead of paying a connect each.
        download_ =
            keptDownload_ ? std::move(keptDownload_) : std::make_shared<HttpDownloader>(manager->ioService, this);
        keptDownload_.reset();
        download_->ClearRequestHeaders();
        download_->SetKeepAlive(true);
        currentRange_.active = true;
        currentRange_.receivedSize = 0;
        currentRange_.streamedSize = 0;
        currentRange_.nextPiece = 0;
        currentRange_.rangeStart = -1;
        if (currentRange_.length > 0) {
            currentRange_.rangeStart = std::max<int64_t>(0, currentRange_.fileOffset) + currentRange_.offset;
            download_->SetRequestHeader(
                "Range",
                core::common::FormatString("bytes=%ld-%ld", static_cast<long>(currentRange_.rangeStart),
                                           static_cast<long>(currentRange_.rangeStart + currentRange_.length - 1)));
        }
        rangeReceivedBytes_ = 0;
        rangeStartTime_ = GetTickMicroseconds();
        // Uncompressed, so that the body is handed on as it arrives.
        download_->SetAcceptCompressed(false);
        download_->SetLogLabels(kRangeTag, ChannelMeta().GetOrigin().channelId);
        ScheduleTimer(kRangeTimerId, timer_, rangeTimeout_);
        const auto starting = download_;
        starting->Start(AddQueryParams(currentRange_.url), false);
    }
}

base::Message::Response Session::MakeResponse(const MetaPiece& piece) const {
    base::Message::Response response;
    response.segmentId = currentRange_.segmentId;
    response.pieceId = piece.id;
    response.pieceType = piece.type;
    response.pieceKey = piece.key;
    return response;
}

void Session::LogExpired(const char* event, const HttpDownloader& stale) const {
    kSessionLog(kLogInfo,
                "[%s]Expired http %s for tag(%s), url(%s), channel(%s), "
                "response code(%d), details(%s), size(%d), ignore",
                KindName(), event, stale.Tag().c_str(), stale.GetTarget().url.c_str(),
                ChannelMeta().GetOrigin().channelId.c_str(), stale.GetResponse().responseCode,
                stale.GetResponse().responseDetails.c_str(), static_cast<int>(stale.GetResponse().responseBody.size()));
}

int32_t Session::OnHttpData(HttpDownloader* data) {
    if (data != download_.get()) {
        LogExpired("data", *data);
        return 0;
    }
    if (data->Tag() != kRangeTag) return 0;
    const auto keep = download_;
    metaRequestTime_ = 0;
    if (currentRange_.receivedSize <= 0) TakeRemoteAddress(*data);
    if (data->GetResponse().responseCode < 200 || data->GetResponse().responseCode > 299) return 1;
    if (data->GetFigures().totalBytes > 2000) receiveSpeed_ = data->GetFigures().speed;
    rangeReceivedBytes_ = data->GetFigures().totalBytes;
    base::Message message;
    if (!CutArrivedPieces(*data, message)) CutArrivingWholeFile(*data, message);
    if (!message.responses.empty()) manager->listener->onProtocolSessionMessage(this, message);
    return 1;
}

// A segment file of unknown size (a plain playlist's) is one piece that
// completes only with its last byte; its bytes are handed on as they arrive
// when the answer names its length, so a player need not wait for the end.
bool Session::CutArrivingWholeFile(const HttpDownloader& data, base::Message& message) {
    RangeRequest& range = currentRange_;
    if (range.pieces.size() != 1 || range.pieces[0].size >= 1 || range.pieces[0].completedTime >= 1 ||
        data.GetResponse().responseCode != 200 || range.length > 0 || data.GetResponse().contentLength <= 0) {
        return false;
    }
    const int64_t received = std::min<int64_t>(static_cast<int64_t>(data.GetResponse().responseBody.size()),
                                               data.GetResponse().contentLength);
    if (received <= range.streamedSize) return false;
    base::Message::Response response = MakeResponse(range.pieces[0]);
    response.data.assign(data.GetResponse().responseBody, static_cast<size_t>(range.streamedSize),
                         static_cast<size_t>(received - range.streamedSize));
    response.partialOffset = range.streamedSize;
    response.partialTotal = data.GetResponse().contentLength;
    range.streamedSize = received;
    message.responses.push_back(std::move(response));
    return true;
}

bool Session::CutArrivedPieces(const HttpDownloader& data, base::Message& message) {
    RangeRequest& range = currentRange_;
    // A 200 answer carries the whole file; a 206 body starts at the range.
    const int64_t base = data.GetResponse().responseCode == 200 ? std::max<int64_t>(0, range.rangeStart) : 0;
    const int64_t received = static_cast<int64_t>(data.GetResponse().responseBody.size());
    int64_t pos = range.receivedSize;
    const int64_t now = GetTickMicroseconds();
    while (static_cast<size_t>(range.nextPiece) < range.pieces.size()) {
        MetaPiece& piece = range.pieces[static_cast<size_t>(range.nextPiece)];
        if (piece.size < 1) break;
        if (piece.completedTime < 1) {
            if (range.length <= 0) pos = piece.offset;
            if (pos + base + piece.size > received) break;
            base::Message::Response response = MakeResponse(piece);
            response.data.assign(data.GetResponse().responseBody, static_cast<size_t>(pos + base),
                                 static_cast<size_t>(piece.size));
            message.responses.push_back(std::move(response));
            piece.completedTime = now;
        }
        if (range.length >= 1) pos += piece.size;
        range.receivedSize += piece.size;
        range.nextPiece += 1;
    }
    return !message.responses.empty();
}

void Session::OnHttpComplete(HttpDownloader* completed) {
    if (completed != download_.get()) {
        LogExpired("complete", *completed);
        return;
    }
    const std::shared_ptr<HttpDownloader> reply = std::move(download_);
    download_.reset();
    if (reply->HoldsConnection()) keptDownload_ = reply;
    if (reply->Tag() == kMetaTag) {
        OnMetaComplete(*reply);
    } else if (reply->Tag() == kRangeTag) {
        OnRangeComplete(*reply);
    }
}

void Session::OnRangeComplete(const HttpDownloader& reply) {
    kSessionLog(kLogInfo,
                "[%s]Segment(%ld) %d range(s) data complete, piece used(%d), "
                "code(%d), url(%s), channel(%s)",
                KindName(), static_cast<long>(currentRange_.segmentId), static_cast<int>(currentRange_.pieces.size()),
                currentRange_.nextPiece, reply.GetResponse().responseCode, reply.GetTarget().url.c_str(),
                ChannelMeta().GetOrigin().channelId.c_str());
    if (reply.GetResponse().succeeded) TakeRemoteAddress(reply);
    timer_.Cancel();
    currentRange_.active = false;
    if (Succeeded2xx(reply)) {
        receiveSpeed_ = reply.GetFigures().speed;
        rangeReceivedBytes_ = reply.GetFigures().totalBytes;
        base::Message message;
        if (currentRange_.nextPiece <= 0) CutWholeBody(reply, message);
        // Pieces a short body did not hold come back as failed, so that the
        // channel asks for them again instead of waiting for them.
        AppendUndelivered(message);
        manager->listener->onProtocolSessionMessage(this, message);
    } else {
        receiveSpeed_ = 0;
        ReportFailedRange();
    }
    StartRangeDownload();
}

void Session::CutWholeBody(const HttpDownloader& reply, base::Message& message) {
    const int64_t base = reply.GetResponse().responseCode == 200 ? std::max<int64_t>(0, currentRange_.rangeStart) : 0;
    const int64_t received = static_cast<int64_t>(reply.GetResponse().responseBody.size());
    const int64_t now = GetTickMicroseconds();
    int64_t pos = 0;
    for (MetaPiece& piece : currentRange_.pieces) {
        if (piece.completedTime > 0) continue;
        if (currentRange_.length <= 0) pos = piece.offset;
        base::Message::Response response = MakeResponse(piece);
        if (piece.size < 1) {
            response.data = reply.GetResponse().responseBody;
        } else {
            if (pos + base + piece.size > received) {
                kSessionLog(kLogInfo,
                            "[%s]Invalid response data from(%s), size(%d), "
                            "offset(%d), piece size(%d), channel(%s)",
                            KindName(), addressText.c_str(), static_cast<int>(received), static_cast<int>(pos + base),
                            piece.size, ChannelMeta().GetOrigin().channelId.c_str());
                break;
            }
            response.data.assign(reply.GetResponse().responseBody, static_cast<size_t>(pos + base),
                                 static_cast<size_t>(piece.size));
        }
        if (currentRange_.length >= 1) pos += piece.size;
        piece.completedTime = now;
        message.responses.push_back(std::move(response));
    }
}

void Session::AppendUndelivered(base::Message& message) const {
    for (const MetaPiece& piece : currentRange_.pieces) {
        if (piece.completedTime <= 0) message.responses.push_back(MakeResponse(piece));
    }
}

void Session::ReportFailedRange() {
    const int64_t now = GetTickMicroseconds();
    if (failureReportCount_ >= kFreeFailureReports && now - lastFailureReportTime_ < kFailureReportInterval) {
        return;  // a node failing over and over is reported at most every 5 s
    }
    if (auto* cdnManager = dynamic_cast<Manager*>(manager)) cdnManager->TriggerIdleSessions();
    base::Message message;
    AppendUndelivered(message);
    manager->listener->onProtocolSessionMessage(this, message);
    failureReportCount_ += 1;
    lastFailureReportTime_ = now;
}

void Session::OnRangeTimeout() {
    DropDownload("timeout");
    currentRange_.active = false;
    kSessionLog(kLogInfo, "[%s]Range download timeout, ignore %d item(s), channel(%s)", KindName(),
                static_cast<int>(currentRange_.pieces.size()), ChannelMeta().GetOrigin().channelId.c_str());
    if (!currentRange_.pieces.empty()) SendNotTaken(currentRange_.pieces.size());
    StartRangeDownload();
}

void Session::SendNotTaken(size_t count) {
    base::Message message;
    message.responses.resize(count);
    for (base::Message::Response& response : message.responses) response.pieceId = -1;
    manager->listener->onProtocolSessionMessage(this, message);
}

int64_t Session::GetReceiveSpeed() { return receiveSpeed_; }

int64_t Session::UpdateReceiveSpeed(int64_t now, bool force) {
    const bool busy = !pendingRanges_.empty() || currentRange_.active || force;
    if (busy && rangeStartTime_ >= 1 && now - rangeStartTime_ > 1000000) {
        receiveSpeed_ = rangeReceivedBytes_ * 1000000 / (now - rangeStartTime_);
    }
    return receiveSpeed_;
}

void Session::CleanPendingRequests() {
    kSessionLog(kLogTrace, "[%s]Clean all pending requests, session(%s), channel(%s)", KindName(), addressText.c_str(),
                ChannelMeta().GetOrigin().channelId.c_str());
    timer_.Cancel();
    DropDownload("clean");
    pendingRanges_.clear();
    currentRange_.active = false;
}

}  // namespace protocol::cdn
