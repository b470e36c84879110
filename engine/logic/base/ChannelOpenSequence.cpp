// The channel's open sequence: scheduler answer, optional checksum XML and
// the playlist, each with its own time-out and retry rule, ending in the
// one reply to the player request that waits for the playlist.
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/json/FastWriter.h"
#include "engine/core/json/Reader.h"
#include "engine/core/storage/Bucket.h"
#include "engine/core/storage/CacheBucket.h"
#include "engine/core/storage/Pool.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/EventListener.h"
#include "engine/tools/collector/ClientStage.h"
#include "engine/tools/collector/ReportClient.h"
#include "platform/foundation/Post.h"

namespace logic::base {

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;
using core::supernode::HttpDownloader;

namespace {

constexpr LogScope kChannelOpenSequenceLog{"logic::base::Channel"};

bool Responded(const HttpDownloader& downloader) { return downloader.GetResponse().responseCode > 0; }

// The playlist parser takes any text; only a text that is a playlist at all
// may be answered to the player as one.
bool LooksLikeM3u8(const std::string& body) {
    const size_t start = body.find_first_not_of(" \t\r\n");
    return start != std::string::npos && body.compare(start, 7, "#EXTM3U") == 0;
}

bool StatusIn(const HttpDownloader& downloader, int32_t low, int32_t high) {
    return Responded(downloader) && downloader.GetResponse().responseCode >= low &&
           downloader.GetResponse().responseCode <= high;
}

// The checksum XML sits beside the playlist: same path, ".xml" extension.
std::string ChecksumUrlOf(const std::string& metaUrl) {
    core::supernode::Url url;
    url.Parse(metaUrl);
    const size_t dot = url.path.rfind('.');
    const size_t slash = url.path.rfind('/');
    const bool hasExtension = dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash);
    url.path = hasExtension ? url.path.substr(0, dot) + ".xml" : url.path + ".xml";
    return url.ToString();
}

}  // namespace

void Channel::OnHttpComplete(HttpDownloader* downloader) { HandleHttpComplete(downloader); }

// Every request of the sequence starts the same way: at most one download
// is current, and the request timer guards it.
void Channel::StartRequest(const char* tag, int64_t timeoutMs, void (Channel::*onTimeout)(int)) {
    open_.activeTime = GetTickMicroseconds();
    if (open_.download) {
        open_.download->LogResult("cancel");
        open_.download->Stop();
    }
    open_.download = std::make_shared<HttpDownloader>(ioService_, this);
    requestTimer_.ArmFor(*this, timeoutMs, [onTimeout](Channel& self) { (self.*onTimeout)(0); });
    open_.download->SetLogLabels(tag, id);
}

bool Channel::RequestGslb() {
    StartRequest(kGslbTag, kGslbTimeout, &Channel::OnGslbTimeout);
    // A proxy host serves exactly one attempt in place of the override.
    if (!open_.proxyHost.empty()) {
        open_.download->ConnectFirstTo(open_.proxyHost);
        open_.proxyHost.clear();
    } else {
        open_.download->ConnectFirstTo(open_.gslbAddressOverride);
    }
    open_.download->SetVerbose(true);
    open_.download->Start(open_.gslbRequestUrl, false);
    return true;
}

bool Channel::RequestChecksum() {
    open_.checksumLoadTime = GetTickMicroseconds();
    open_.checksumText.clear();
    StartRequest(kChecksumTag, kChecksumTimeout, &Channel::OnChecksumTimeout);
    open_.download->SetVerbose(true);
    open_.download->Start(ChecksumUrlOf(meta_.GetOrigin().metaUrl), false);
    return true;
}

bool Channel::RequestMeta() {
    if (meta_.GetOrigin().metaUrl.rfind("http://127.0.0.1", 0) == 0) {
        std::shared_ptr<Channel> self = shared_from_this();
        foundation::post(ioService_, [self] { self->LoadMetaFromCache(); });
        return true;
    }
    StartRequest(kMetaTag, kMetaTimeout, &Channel::OnMetaTimeout);
    if (!params_.hlsMetaForm) open_.download->SetMethod("HEAD");
    open_.download->SetVerbose(true);
    open_.download->Start(meta_.GetOrigin().metaUrl, false);
    return true;
}

void Channel::StartMetaTimer(int64_t milliseconds) {
    requestTimer_.ArmFor(*this, milliseconds, [](Channel& self) { self.OnMetaTimeout(0); });
}

// A playlist the application handed in under a key, answered as if it had
// come from the network.
bool Channel::LoadMetaFromCache() {
    if (!peers_.opened) return false;
    core::supernode::Url url;
    url.Parse(meta_.GetOrigin().metaUrl);
    std::string cached;
    if (!GetEnvironment().GetKeyData(url.query["key"], cached)) {
        ReplyToPlayer(500, "Meta Cache Not Found", std::string());
        return false;
    }
    if (open_.download) open_.download->Stop();
    open_.download = std::make_shared<HttpDownloader>(ioService_, this);
    open_.download->SetLogLabels(kMetaTag, id);
    open_.download->AnswerFromCache(meta_.GetOrigin().metaUrl, url.host,
                                    url.host + ":" + std::to_string(url.EffectivePort()), cached);
    return HandleHttpComplete(open_.download.get());
}

bool Channel::HandleHttpComplete(HttpDownloader* downloader) {
    if (!peers_.opened || downloader == nullptr || downloader != open_.download.get()) {
        kChannelOpenSequenceLog(kLogInfo, "[%s]Expired http complete for tag(%s), channel(%s), ignore", GetKindName(),
                                downloader ? downloader->Tag().c_str() : "", id.c_str());
        return false;
    }
    // Keep the download alive through the handling; it is no longer current.
    std::shared_ptr<HttpDownloader> held = std::move(open_.download);
    kChannelOpenSequenceLog(
        kLogInfo, "[%s]Http complete for tag(%s), channel(%s), response code(%d), details(%s), size(%d)", GetKindName(),
        held->Tag().c_str(), id.c_str(), held->GetResponse().responseCode, held->GetResponse().responseDetails.c_str(),
        static_cast<int>(held->GetResponse().responseBody.size()));
    if (held->Tag() == kGslbTag) {
        OnGslbComplete(*held);
    } else if (held->Tag() == kChecksumTag) {
        OnChecksumComplete(*held);
    } else if (held->Tag() == kMetaTag) {
        OnMetaComplete(*held);
    } else {
        return false;
    }
    return true;
}

void Channel::OnGslbComplete(HttpDownloader& downloader) {
    open_.activeTime = GetTickMicroseconds();
    open_.attempts.gslbServerResponseCode = Responded(downloader) ? downloader.GetResponse().responseCode : -1;
    context_.SetGslbServerIp(downloader.GetResponse().remoteAddress);
    requestTimer_.Cancel();
    if (!StatusIn(downloader, 200, 299)) {
        OnGslbTimeout(0);
        return;
    }
    if (!OnGslbResponse(&downloader, std::string())) {
        if (open_.attempts.gslbServerErrorCode == kGslbParseFailed) {
            OnGslbTimeout(0);
        } else {
            ReplyToPlayer(500,
                          core::common::FormatString("GSLB Response Failed %d", open_.attempts.gslbServerErrorCode),
                          std::string());
        }
        return;
    }
    SendStageOnce(kStageGslb, downloader.GetResponse().remoteAddress, open_.activeTime - open_.openTime);
    if (params_.overloadProtectEnabled && open_.attempts.gslbServerErrorCode == kOverloadErrorCode) {
        ReplyToPlayer(500, core::common::FormatString("overLoad protect %d", kOverloadErrorCode), std::string());
    } else if (params_.redirectMode) {
        ReplyToPlayer(302, "Moved", meta_.GetOrigin().metaUrl);
    } else if (!meta_.GetOrigin().metaUrl.empty()) {
        if (params_.hlsMetaForm) {
            RequestMeta();
        } else {
            RequestChecksum();
        }
    }
}

void Channel::OnChecksumComplete(HttpDownloader& downloader) {
    open_.activeTime = GetTickMicroseconds();
    open_.attempts.checksumServerResponseCode = Responded(downloader) ? downloader.GetResponse().responseCode : -1;
    requestTimer_.Cancel();
    if (StatusIn(downloader, 200, 299)) {
        open_.checksumText = downloader.GetResponse().responseBody;
        core::common::Trim(open_.checksumText);
        RequestMeta();
    } else if (StatusIn(downloader, 400, 499)) {
        RequestMeta();  // no checksums for this meta
    } else {
        OnChecksumTimeout(0);
    }
}

void Channel::OnMetaComplete(HttpDownloader& downloader) {
    open_.activeTime = GetTickMicroseconds();
    open_.attempts.metaServerResponseCode = Responded(downloader) ? downloader.GetResponse().responseCode : -1;
    context_.SetMetaServerIp(downloader.GetResponse().remoteAddress);
    requestTimer_.Cancel();
    if (!StatusIn(downloader, 200, 299)) {
        OnMetaTimeout(0);
        return;
    }
    // Segment addresses resolve against where the playlist really came from.
    meta_.SetBaseUrl(downloader.GetTarget().url);
    meta_.SetDownloadSpeed(downloader.GetFigures().speed);
    meta_.SetKeepEngineTags(GetEnvironment().GetSettings().showZentoCks);
    if (!OnMetaResponse(&downloader)) {
        const std::string details = meta_.GetHeader().unsupportedForm.empty()
                                        ? std::string("Meta Response Failed")
                                        : meta_.GetHeader().unsupportedForm + " Not Supported";
        ReplyToPlayer(500, details, std::string());
        return;
    }
    OnMetaParsed(downloader);
}

void Channel::OnMetaParsed(HttpDownloader& downloader) {
    if (core::supernode::ChannelStateSlot* slot = GetEnvironment().GetChannelSlot(peers_.stateSlotIndex)) {
        slot->setTotalDuration(meta_.GetHeader().totalDuration);
    }
    ++open_.metaLoadCount;
    context_.SetVideoFormat(meta_.GetOrigin().p2pGroupId.empty() ? "m3u8" : "lm3u8");
    if (kind == kKindLive && meta_.GetOrigin().p2pGroupId.empty()) {
        ReplyToPlayer(302, "Moved", meta_.GetOrigin().metaUrl);
        return;
    }
    if (!StartSchedule()) {
        ReplyToPlayer(500, "Internal Protocol Failed", std::string());
        return;
    }
    SendStageOnce(kStageMeta, downloader.GetTarget().host,
                  open_.activeTime - (open_.gslbLoadTime > 0 ? open_.gslbLoadTime : open_.openTime));
    if (open_.channelOpenedTime == 0) open_.channelOpenedTime = GetTickMicroseconds();
    PreparePlaylistReply();
    ReplyToPlayer(200, "OK", reply_.playlistReply);
}

void Channel::PreparePlaylistReply() {
    if (meta_.playerM3u8.empty()) meta_.BuildM3u8(0, kind != kKindLive);
    reply_.playlistReply = meta_.playerM3u8;
    reply_.playlistReplySummary = meta_.playerM3u8Summary;
}

bool Channel::OnGslbResponse(HttpDownloader* downloader, const std::string& body) {
    const std::string& text = body.empty() ? downloader->GetResponse().responseBody : body;
    json::Value reply;
    json::Reader reader;
    int32_t failure = 0;
    if (!reader.parse(text, reply, false) || reply.type() != json::objectValue) {
        kChannelOpenSequenceLog(kLogError, "[%s]Gslb response failed, details(%s), url(%s), channel(%s), size(%d)",
                                GetKindName(), reader.getFormatedErrorMessages().c_str(),
                                downloader->GetTarget().url.c_str(), id.c_str(), static_cast<int>(text.size()));
        failure = kGslbParseFailed;
    } else {
        if (params_.directMetaMode) {
            reply["ercode"] = 0;
            reply["errinfo"] = "Direct Meta";
        }
        open_.attempts.gslbServerErrorCode = reply.find("ercode").asInt();
        open_.gslbServerErrorDetails = reply.find("errinfo").asString();
        open_.gslbLoadTime = GetTickMicroseconds();
        open_.gslbReloadInterval =
            std::max<int64_t>(reply.find("forcegslb").asInt64() * 1000000, kMinGslbReloadInterval);
        context_.ParseGslbNodes(reply, false);
        GetEnvironment().SyncClientGeo(context_);
        if (params_.directMetaMode) {
            BuildDirectNodeList();
        } else {
            meta_.SetMetaUrl(context_.GetGeo().gslbReply.find("location").asString());
            const json::Value& nodes = context_.GetGeo().gslbReply.find("nodelist");
            if (meta_.GetOrigin().metaUrl.empty() && nodes.type() == json::arrayValue && nodes.size() > 0) {
                meta_.SetMetaUrl(nodes[0].find("location").asString());
            }
        }
        kChannelOpenSequenceLog(kLogInfo, "[%s]Gslb responsed, error code(%d), details(%s), url(%s), channel(%s)",
                                GetKindName(), open_.attempts.gslbServerErrorCode, open_.gslbServerErrorDetails.c_str(),
                                downloader->GetTarget().url.c_str(), id.c_str());
        const json::Value& nodes = reply.find("nodelist");
        for (json::Value::UInt i = 0; !params_.directMetaMode && nodes.type() == json::arrayValue && i < nodes.size();
             ++i) {
            kChannelOpenSequenceLog(kLogInfo, "[%s]Gslb cdn node(%d), url(%s), channel(%s)", GetKindName(),
                                    static_cast<int>(i + 1), nodes[i].find("location").asString().c_str(), id.c_str());
        }
        if (!meta_.GetOrigin().metaUrl.empty()) return true;
        kChannelOpenSequenceLog(
            kLogError, "[%s]Gslb response failed, no g3 meta url location, url(%s), channel(%s), size(%d)",
            GetKindName(), downloader->GetTarget().url.c_str(), id.c_str(), static_cast<int>(text.size()));
        failure = kGslbNoMetaUrl;
    }
    if (open_.attempts.gslbServerErrorCode < 1) open_.attempts.gslbServerErrorCode = failure;
    return false;
}

void Channel::OnGslbTimeout(int error) {
    if (!peers_.opened) return;
    std::string server;
    if (open_.download) {
        // A name that resolved but never connected: try the fallback host once.
        if (kind == kKindVod && open_.download->GetFigures().resolveTime >= 0 &&
            open_.download->GetFigures().connectTime < 0 && open_.download->ServerAddress().empty()) {
            open_.proxyHost = open_.gslbFallbackProxyHost;
            ++open_.proxyTries;
        }
        server = open_.download->GetResponse().remoteAddress;
        if (!server.empty()) context_.SetGslbServerIp(server);
        open_.download->LogResult("timeout");
        open_.download->Stop();
        open_.download.reset();
    } else {
        server = context_.GetConnections().gslbServerIp;
    }
    if (open_.proxyHost.empty()) ++open_.attempts.gslbTries;
    const int32_t tries = open_.attempts.gslbTries + open_.proxyTries;
    kChannelOpenSequenceLog(kLogError, "[%s]Gslb timeout, server(%s) for channel(%s), %d try times, %s", GetKindName(),
                            server.c_str(), id.c_str(), tries,
                            tries <= kMaxRequestTries ? "retry again ..." : "gslb failed");
    if (params_.directMetaMode && open_.attempts.gslbTries > 1) {
        FinishDirectGslbFallback();
    } else if (tries > kMaxRequestTries) {
        ReplyToPlayer(500, "GSLB Request Failed", std::string());
    } else {
        if (open_.proxyHost.empty()) open_.gslbAddressOverride = NextGslbAddress();
        RequestGslb();
    }
}

// A direct playlist needs no scheduler: after two silent attempts the channel
// goes on with a default answer.
void Channel::FinishDirectGslbFallback() {
    json::Value reply(json::objectValue);
    reply["remote"] = "";
    reply["geo"] = "CN.1.1.1";
    reply["desc"] = "Default GEO";
    reply["ercode"] = 0;
    reply["errinfo"] = "Default by timeout";
    reply["forcegslb"] = 7200;
    const std::string text = json::FastWriter().write(reply);
    if (!open_.download) {
        open_.download = std::make_shared<HttpDownloader>(ioService_, this);
        open_.download->SetLogLabels(kGslbTag, id);
    }
    OnGslbResponse(open_.download.get(), text);
    requestTimer_.Cancel();
    if (params_.redirectMode) {
        ReplyToPlayer(302, "Moved", meta_.GetOrigin().metaUrl);
    } else if (!meta_.GetOrigin().metaUrl.empty()) {
        RequestMeta();
    }
}

std::string Channel::NextGslbAddress() {
    std::vector<std::string> addresses;
    core::common::SplitString(open_.gslbFixedAddresses, addresses, ',');
    const int32_t turn = open_.attempts.gslbTries % static_cast<int32_t>(addresses.size() + 1);
    return turn == 0 ? std::string() : addresses[static_cast<size_t>(turn - 1)];
}

void Channel::OnChecksumTimeout(int error) {
    if (!peers_.opened) return;
    std::string server;
    if (open_.download) {
        server = open_.download->GetResponse().remoteAddress;
        open_.download->LogResult("timeout");
        open_.download->Stop();
        open_.download.reset();
    }
    ++open_.attempts.checksumTries;
    kChannelOpenSequenceLog(kLogError, "[%s]Checksum timeout for server(%s), url(%s), channel(%s), %d try times, %s",
                            GetKindName(), server.c_str(), meta_.GetOrigin().metaUrl.c_str(), id.c_str(),
                            open_.attempts.checksumTries,
                            open_.attempts.checksumTries <= kMaxChecksumTries ? "retry again ..." : "skip checksum");
    if (open_.attempts.checksumTries > kMaxChecksumTries) {
        RequestMeta();
    } else {
        RequestChecksum();
    }
}

void Channel::OnMetaTimeout(int error) {
    if (!peers_.opened) return;
    std::string server;
    if (open_.download) {
        server = open_.download->GetResponse().remoteAddress;
        if (!server.empty()) context_.SetMetaServerIp(server);
        open_.download->LogResult("timeout");
        open_.download->Stop();
        open_.download.reset();
    }
    ++open_.attempts.metaTries;
    kChannelOpenSequenceLog(kLogError, "[%s]Meta timeout for server(%s), url(%s), channel(%s), %d try times, %s",
                            GetKindName(), server.c_str(), meta_.GetOrigin().metaUrl.c_str(), id.c_str(),
                            open_.attempts.metaTries,
                            open_.attempts.metaTries > kMaxRequestTries ? "meta failed" : "retry again ...");
    if (open_.attempts.metaTries > kMaxRequestTries) {
        ReplyToPlayer(500, "Meta Request Failed", std::string());
        return;
    }
    if (!params_.directMetaMode) SwitchMetaNode();
    RequestMeta();
}

// The next node of the scheduler's list that is not the one just tried.
void Channel::SwitchMetaNode() {
    const json::Value& nodes = context_.GetGeo().gslbReply.find("nodelist");
    if (nodes.type() != json::arrayValue || nodes.size() == 0) return;
    const json::Value::UInt count = nodes.size();
    for (json::Value::UInt i = 0; i < count; ++i) {
        const std::string location =
            nodes[(i + static_cast<json::Value::UInt>(open_.attempts.metaTries)) % count].find("location").asString();
        if (!location.empty() && location != meta_.GetOrigin().metaUrl) {
            meta_.SetMetaUrl(location);
            return;
        }
    }
}

bool Channel::OnMetaResponse(HttpDownloader* downloader) {
    const std::string& body = downloader->GetResponse().responseBody;
    const bool parsed = params_.hlsMetaForm
                            ? LooksLikeM3u8(body) && meta_.ParseM3u8(body, downloader->GetFigures().totalTime, true) > 0
                            : meta_.ParseFileMeta(downloader->GetTarget().url,
                                                  downloader->GetResponse().responseHeaders, open_.checksumText) > 0;
    if (parsed && !meta_.GetHeader().unsupportedForm.empty()) {
        kChannelOpenSequenceLog(
            kLogError, "[%s]Meta response is a playlist the engine cannot play (%s), url(%s), channel(%s)",
            GetKindName(), meta_.GetHeader().unsupportedForm.c_str(), downloader->GetTarget().url.c_str(), id.c_str());
        return false;
    }
    if (!parsed) {
        kChannelOpenSequenceLog(
            kLogError,
            params_.hlsMetaForm ? "[%s]Parse hls meta response failed, url(%s), channel(%s), size(%d)"
                                : "[%s]Parse file meta response failed, url(%s), channel(%s), size(%d)",
            GetKindName(), downloader->GetTarget().url.c_str(), id.c_str(), static_cast<int>(body.size()));
        return false;
    }
    if (kind == kKindLive) {
        std::string segments;
        for (const core::supernode::MetaSegment& segment : meta_.segments) {
            core::common::AppendFormat(segments, "%s%ld/%ld/%ld.%03d", segments.empty() ? "" : ",",
                                       static_cast<long>(segment.id), static_cast<long>(segment.startTime / 1000),
                                       static_cast<long>(segment.duration / 1000),
                                       static_cast<int>(segment.duration % 1000));
        }
        kChannelOpenSequenceLog(kLogInfo, "start segment count(%d), segments(%s) for channel(%s)",
                                static_cast<int>(meta_.segments.size()), segments.c_str(), id.c_str());
    }
    kChannelOpenSequenceLog(kLogInfo,
                            "[%s]Parsed file meta response OK, %d segment(s), duration %ld msec, data size %ld "
                            "byte(s), url(%s), channel(%s), size(%d)",
                            GetKindName(), static_cast<int>(meta_.segments.size()),
                            static_cast<long>(meta_.GetHeader().totalDuration),
                            static_cast<long>(meta_.GetHeader().totalSize), downloader->GetTarget().url.c_str(),
                            id.c_str(), static_cast<int>(body.size()));
    open_.metaLoadTime = open_.metaLastLoadTime = GetTickMicroseconds();
    if (params_.directMetaMode) AppendSlaveNodes();
    if (params_.playerSkipPosition > 0) FindSkipWindow();
    return true;
}

// A direct playlist names its slave copies; they become further nodes.
void Channel::AppendSlaveNodes() {
    json::Value nodes(json::arrayValue);
    int32_t index = 0;
    for (const std::string& slave : meta_.GetHeader().nodeUrls) {
        if (slave.empty()) continue;
        core::supernode::Url url;
        url.Parse(slave);
        url.path = "/slave.m3u8";
        url.query.clear();
        url.query["__rvn_attach__"] = std::to_string(index);
        json::Value node(json::objectValue);
        node["name"] = "SLAVE-" + std::to_string(index + 1);
        node["location"] = url.ToString();
        nodes.append(node);
        ++index;
    }
    context_.AppendGslbNodes(nodes);
}

// The segments strictly between the two ids are skipped for the player.
void Channel::FindSkipWindow() {
    player_.playerSkipBeginSegmentId = player_.playerSkipEndSegmentId = -1;
    const int64_t skipStart = params_.playerSkipDuration > 0 ? params_.playerSkipDuration : 0;
    for (const core::supernode::MetaSegment& segment : meta_.segments) {
        const int64_t end = segment.startTimeActual + segment.duration;
        if (player_.playerSkipBeginSegmentId < 0 && end >= skipStart) player_.playerSkipBeginSegmentId = segment.id + 1;
        if (end >= params_.playerSkipPosition + skipStart) {
            player_.playerSkipEndSegmentId = segment.id;
            break;
        }
    }
}

void Channel::DetectDirectMeta() {
    if (params_.playParams.isMember("direct")) {
        params_.directMetaMode = params_.playParams.find("direct").asBool();
    } else if (kind != kKindLive && playUrl_.path.size() > 5) {
        const std::string& path = playUrl_.path;
        params_.directMetaMode = path.compare(path.size() - 5, 5, ".m3u8") == 0;
    } else {
        params_.directMetaMode = false;
    }
    meta_.SetDirectMetaMode(params_.directMetaMode);
}

bool Channel::BuildDirectNodeList() {
    const std::string channelUrl = meta_.GetOrigin().channelUrl;
    if (params_.redirectMode) {
        meta_.SetMetaUrl(channelUrl);
    } else {
        core::supernode::Url url;
        url.Parse(channelUrl);
        const auto m3v = url.query.find("m3v");
        if (m3v != url.query.end() && m3v->second != "0") {
            meta_.SetMetaUrl(channelUrl);
        } else {
            url.query["m3v"] = GetEnvironment().DefaultGslbM3v();
            meta_.SetMetaUrl(url.ToString());
        }
    }
    json::Value node(json::objectValue);
    node["name"] = "PRIMARY";
    node["location"] = meta_.GetOrigin().metaUrl;
    json::Value nodes(json::arrayValue);
    nodes.append(node);
    context_.SetGslbNodeList(nodes);
    return true;
}

void Channel::ReplyToPlayer(int32_t code, const std::string& details, const std::string& body) {
    const int64_t now = GetTickMicroseconds();
    const long used = static_cast<long>((now - open_.createTime) / 1000);
    if (code == 200 || code == 302) {
        const bool playlist = code == 200;
        kChannelOpenSequenceLog(
            kLogInfo, "[%s]Channel(%s) open successfully, response %d, %s, %d bytes meta to player, used %ld ms",
            GetKindName(), id.c_str(), code, playlist ? "m3u8" : body.c_str(), static_cast<int>(body.size()), used);
    } else {
        kChannelOpenSequenceLog(kLogError, "[%s]Channel(%s) open failed, response %d,%s to player, used %ld ms",
                                GetKindName(), id.c_str(), code, details.c_str(), used);
    }
    open_.activeTime = now;
    reply_.replied = true;
    reply_.metaResponseCode = code;
    reply_.metaResponseDetails = details;
    if (kind == kKindStream) {
        reply_.metaResponseType = code == 200 ? "application/sdp" : "text/plain";
    } else if (params_.hlsMetaForm) {
        reply_.metaResponseType = code == 200 && !context_.GetSettings().debug ? "application/x-mpegURL" : "text/plain";
    } else {
        reply_.metaResponseType = code == 200 ? "video/mp4" : "text/plain";
    }
    reply_.metaResponseBody = body.empty() ? details : body;
    reply_.replyPlayList = meta_.playerM3u8Summary;
    BuildOverloadErrorJson();
    if (listener_ != nullptr) listener_->OnPieceDataComplete(this, -1, -1);
    if (code == 200 && kind == kKindVod) PreloadCachedSegments();
    if (code == 302 || code == 200) return;
    std::shared_ptr<Channel> self = shared_from_this();
    foundation::post(ioService_, [self, code, details] { self->OnChannelError(code, details); });
}

std::string Channel::BuildOverloadErrorJson() {
    if (!params_.overloadProtectEnabled) return reply_.overloadErrorText;
    if (open_.attempts.gslbServerErrorCode < 0)
        open_.attempts.gslbServerErrorCode = -open_.attempts.gslbServerErrorCode;
    json::Value error(json::objectValue);
    error["errCode"] = open_.attempts.gslbServerErrorCode;
    reply_.overloadErrorText = json::FastWriter().write(error);
    return reply_.overloadErrorText;
}

void Channel::UpdateResponseType() {
    if (reply_.metaResponseCode == 200)
        reply_.metaResponseType = context_.GetSettings().debug ? "text/plain" : "application/x-mpegURL";
}

// Segments finished in an earlier play of this video start out complete.
void Channel::PreloadCachedSegments() {
    core::storage::Pool* storage = core::storage::Pool::Instance();
    const std::shared_ptr<core::storage::CacheBucket> cache = storage ? storage->GetCacheBucket() : nullptr;
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    if (!cache || !bucket) return;
    int32_t tried = 0;
    int32_t loaded = 0;
    for (core::supernode::MetaSegment& segment : meta_.segments) {
        if (!segment.cacheable || segment.cacheKey.empty()) continue;
        ++tried;
        std::string data;
        // A file of another size than the segment is not the segment.
        if (cache->ReadComplete(segment.cacheKey, segment.size, data) <= 0) continue;
        if (!bucket->Write(meta_.MakeSegmentKey(segment.id), 0, data.data(), data.size())) {
            kChannelOpenSequenceLog(
                kLogError, "[%s]Write cache to storage(%s) failedsegment(%ld), size(%d) for channel(%s)", GetKindName(),
                bucket->GetName().c_str(), static_cast<long>(segment.id), static_cast<int>(data.size()), id.c_str());
            continue;
        }
        MarkLoadedFromCache(segment, static_cast<int64_t>(data.size()));
        ++loaded;
    }
    if (tried == 0) return;
    context_.NextReportSerial();
    tools::collector::ClientStage record(nullptr);
    record.type = kStageCacheLoad;
    record.triedCount = tried;
    record.loadedCount = loaded;
    reportClient_->sendStage(record);
    if (loaded > 0) traffic_.reportIfDue(*reportClient_, false);
}

void Channel::MarkLoadedFromCache(core::supernode::MetaSegment& segment, int64_t bytes) {
    constexpr int32_t kLocalCache = 5;
    const int64_t now = GetTickMicroseconds();
    for (core::supernode::MetaPiece& piece : segment.pieces) {
        piece.completedTime = now;
        piece.receiveProtocol = kLocalCache;
    }
    const int64_t pieces = static_cast<int64_t>(segment.pieces.size());
    stats_.AddReceived(false, kLocalCache, pieces, bytes);
    traffic_.addReceivedBytes(*reportClient_, kLocalCache, 0, bytes, false);
    stats_.NoteFirstPieceDelay(now - open_.createTime);
    segment.lastActiveTime = now;
    if (segment.size <= 0) segment.size = static_cast<int32_t>(bytes);
    segment.UpdateCompletion();
    if (open_.firstSegmentLoadTime == 0) open_.firstSegmentLoadTime = now;
    player_.completedSegmentId = std::max(player_.completedSegmentId, segment.id);
    stats_.AddReceivedDuration(segment.duration);
}

bool Channel::SendStageOnce(int32_t stage, const std::string& endpoint, int64_t value) {
    const uint32_t bit = 1u << stage;
    if ((player_.stageFlags & bit) != 0) return false;
    player_.stageFlags |= bit;
    SendStage(stage, endpoint, value, 0);
    return true;
}

void Channel::SendStage(int32_t stage, const std::string& endpoint, int64_t value, int32_t error) {
    if (stage != kStageGather) context_.NextReportSerial();
    tools::collector::ClientStage record(nullptr);
    record.type = stage;
    record.error = error;
    record.endpoint = endpoint;
    record.value = value;
    reportClient_->sendStage(record);
}

}  // namespace logic::base
