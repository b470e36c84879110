#include "engine/logic/download/HttpItem.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <unistd.h>

#include "engine/core/common/Clock.h"
#include "engine/core/common/File.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/Url.h"
#include "engine/logic/download/HttpManager.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"

namespace logic::download {

using core::common::File;
using namespace core::common::log_names;
using core::supernode::HttpDownloader;

namespace {

constexpr LogScope kHttpItemLog{"logic::download::HttpItem"};

int64_t Now() { return core::common::GetTickMicroseconds(); }

constexpr int64_t kWriteChunk = 10240;

bool IsSuccess(int32_t status) { return status >= 200 && status <= 299; }

bool IsSecureUrl(const std::string& url) { return core::common::ToLower(url.substr(0, 8)) == "https://"; }

constexpr const char* kSecureNotSupported = "https download not supported: the engine has no TLS client";

}  // namespace

HttpItem::HttpItem(HttpManager& manager)
    : manager_(manager), timer_(std::make_unique<Timer>(manager.GetIoService())), file_(std::make_unique<File>()) {}

HttpItem::~HttpItem() { Close(); }

const char* HttpItem::StateName(int32_t state) {
    static const char* const names[] = {"init",   "started", "finished", "pending",
                                        "failed", "paused",  "removed",  "converting"};
    return state >= 0 && state <= 7 ? names[state] : "unknown";
}

void HttpItem::Describe(const Description& description, int64_t now) {
    record_.state = kPending;
    record_.id = description.id;
    record_.url = description.url;
    record_.protocol = description.protocol;
    record_.name = description.name;
    record_.appTag = description.appTag;
    record_.size = description.size;
    record_.createTime = now;
    record_.fileName = description.fileName;
    record_.fileExt = description.fileExt;
    record_.filePath = description.filePath;
    record_.tempPath = description.filePath + ".tmp";
}

void HttpItem::FromJson(const json::Value& record) {
    record_.state = record.find("state").asInt();
    record_.priority = record.find("priority").asInt();
    record_.errorCode = record.find("errorCode").asInt();
    record_.removeState = record.find("removeState").asInt();
    record_.progress = record.find("progress").asDouble();
    record_.size = record.find("size").asInt64();
    record_.finishedSize = record.find("finishedSize").asInt64();
    record_.downloadRate = record.find("downloadRate").asInt64();
    record_.downloadRateLastest = record.find("downloadRateLastest").asInt64();
    record_.createTime = record.find("createTime").asInt64() * 1000000;
    record_.updateTime = record.find("updateTime").asInt64();
    record_.finishedTime = record.find("finishedTime").asInt64();
    record_.transferCompletedTime = record.find("transferCompletedTime").asInt64();
    record_.id = record.find("id").asString();
    record_.url = record.find("url").asString();
    record_.appTag = record.find("appTag").asString();
    record_.name = record.find("name").asString();
    record_.protocol = record.find("protocol").asString();
    record_.tempPath = record.find("tempPath").asString();
    record_.filePath = record.find("filePath").asString();
    record_.fileName = record.find("fileName").asString();
    record_.fileExt = record.find("fileExt").asString();
    record_.errorDetails = record.find("errorDetails").asString();
}

void HttpItem::ToJson(json::Value& target, bool extended) const {
    target = json::Value(json::objectValue);
    target["state"] = record_.state;
    target["priority"] = record_.priority;
    target["errorCode"] = record_.errorCode;
    target["removeState"] = record_.removeState;
    target["progress"] = record_.progress;
    target["size"] = json::Int64Value(record_.size);
    target["finishedSize"] = json::Int64Value(record_.finishedSize);
    target["downloadRate"] = json::Int64Value(record_.downloadRate);
    target["downloadRateLastest"] = json::Int64Value(record_.downloadRateLastest);
    target["createTime"] = json::Int64Value(record_.createTime / 1000000);
    target["updateTime"] = json::Int64Value(record_.updateTime);
    target["finishedTime"] = json::Int64Value(record_.finishedTime);
    target["transferCompletedTime"] = json::Int64Value(record_.transferCompletedTime);
    target["id"] = record_.id;
    target["url"] = record_.url;
    target["appTag"] = record_.appTag;
    target["name"] = record_.name;
    target["protocol"] = record_.protocol;
    target["tempPath"] = record_.tempPath;
    target["filePath"] = record_.filePath;
    target["fileName"] = record_.fileName;
    target["fileExt"] = record_.fileExt;
    target["errorDetails"] = record_.errorDetails;
    if (!extended) return;
    target["taskid"] = record_.id;
    target["app_tag"] = record_.appTag;
    target["filename"] = record_.fileName;
    target["fileext"] = record_.fileExt;
    target["stateName"] = StateName(record_.state);
    target["state_name"] = StateName(record_.state);
    target["filepath"] = record_.filePath;
    target["filepath_tmp"] = record_.tempPath;
    target["error_code"] = record_.errorCode;
    target["download_rate"] = json::Int64Value(record_.downloadRate);
    target["finished_size"] = json::Int64Value(record_.finishedSize);
    target["create_time"] = json::Int64Value(record_.createTime / 1000000);
    target["finished_time"] = json::Int64Value(record_.finishedTime / 1000000);
    target["removed_state"] = record_.removeState;
}

bool HttpItem::Start() {
    Close();
    record_.state = kStarted;
    transfer_.failedChecks = 0;
    record_.errorCode = 0;
    record_.downloadRate = record_.downloadRateLastest = 0;
    transfer_.metaTries = 0;
    transfer_.stalls = 0;
    transfer_.chunkCount = 0;
    record_.errorDetails.clear();
    transfer_.rangeHeader.clear();
    RequestPlayUrl();
    return true;
}

void HttpItem::Close() {
    timer_->Cancel();
    restartPending_ = false;
    if (meta_) {
        kHttpItemLog(kLogInfo, "Close to stop meta downloading task(%s), url(%s)", record_.id.c_str(),
                     record_.url.c_str());
        StopMeta("cancel");
    }
    if (data_) {
        kHttpItemLog(kLogInfo, "Close to stop data downloading task(%s), url(%s)", record_.id.c_str(),
                     record_.url.c_str());
        StopData("cancel");
    }
    if (file_->IsOpen()) file_->Close();
    record_.downloadRate = record_.downloadRateLastest = 0;
    transfer_.rangeHeader.clear();
}

void HttpItem::Pause() {
    Close();
    record_.state = kPaused;
}

void HttpItem::Requeue() {
    Close();
    record_.state = kPending;
}

void HttpItem::DeleteFiles() {
    Close();
    for (const auto& [path, what] : {std::pair<const std::string*, const char*>{&record_.tempPath, "temp file"},
                                     std::pair<const std::string*, const char*>{&record_.filePath, "file"}}) {
        if (path->empty() || !File::Exists(*path) || File::Remove(*path)) continue;
        kHttpItemLog(kLogError, "Delete %s failed, task(%s), path(%s) (%u:%s)", what, record_.id.c_str(), path->c_str(),
                     static_cast<unsigned>(errno), std::strerror(errno));
    }
    record_.state = kRemoved;
}

void HttpItem::CheckFailed() {
    if (transfer_.failedChecks > kMaxFailedChecks || record_.errorCode != kWriteFailed || record_.tempPath.empty())
        return;
    ++transfer_.failedChecks;
    if (!File::Exists(record_.tempPath)) record_.state = kPaused;
}

void HttpItem::StopMeta(const char* reason) {
    if (!meta_) return;
    meta_->LogResult(reason);
    meta_->Stop();
    meta_.reset();
}

void HttpItem::StopData(const char* reason) {
    if (!data_) return;
    data_->LogResult(reason);
    data_->Stop();
    DropUnfinishedContent(*data_);
    data_.reset();
}

// The parts of a compressed answer are its content only once it inflated
// whole: the bytes a request that ends otherwise wrote are cut off again,
// so the file holds whole answers only and a later request resumes at the
// right place.
void HttpItem::DropUnfinishedContent(const HttpClient& client) {
    if (!client.Inflates() || client.Completed() || transfer_.requestBytes == 0) return;
    if (record_.size >= 0 && record_.finishedSize >= record_.size) return;  // whole by its size
    const int64_t start = record_.finishedSize - transfer_.requestBytes;
    const bool cut = file_->IsOpen() ? file_->Truncate(start) && file_->Seek(start, 0)
                                     : ::truncate(record_.tempPath.c_str(), static_cast<off_t>(start)) == 0;
    if (!cut) {
        kHttpItemLog(kLogError, "Cut unfinished content at(%ld) failed, task(%s), file(%s) (%u:%s)",
                     static_cast<long>(start), record_.id.c_str(), record_.tempPath.c_str(),
                     static_cast<unsigned>(errno), std::strerror(errno));
    }
    record_.finishedSize = start;
    transfer_.requestBytes = 0;
    UpdateProgress();
}

void HttpItem::UpdateProgress() {
    if (record_.size > 0)
        record_.progress = static_cast<double>(record_.finishedSize) * 100 / static_cast<double>(record_.size);
}

void HttpItem::ArmTimer(int64_t micros) {
    timer_->ArmFor(*this, std::chrono::microseconds(micros), &HttpItem::OnTimer);
}

void HttpItem::RequestPlayUrl() {
    StopMeta("cancel");
    core::supernode::Url parsed;
    parsed.Parse(record_.url);
    const auto videoInfo = parsed.query.find("vrsVideoInfoId");
    const auto stream = parsed.query.find("stream");
    if (videoInfo == parsed.query.end() || stream == parsed.query.end()) {
        transfer_.metaMode = false;
        transfer_.dataUrl = record_.url;
        StartData();
        return;
    }
    transfer_.metaMode = true;
    if (!transfer_.dataUrl.empty() && Now() - kPlayUrlLifetime < transfer_.playUrlTime) {
        StartData();
        return;
    }
    if (IsSecureUrl(record_.url)) {
        Finish(kNotSupported, kSecureNotSupported);
        return;
    }
    const std::string milliseconds = std::to_string(core::common::GetSystemTimeMicroseconds() / 1000);
    parsed.query["timestamp"] = milliseconds;
    const std::string signedText =
        core::common::FormatString("stream=%s&timestamp=%s&vrsVideoInfoId=%s", stream->second.c_str(),
                                   milliseconds.c_str(), videoInfo->second.c_str());
    parsed.query["sig"] = core::common::MD5::HexString(signedText + manager_.MetaSecret());
    meta_ = std::make_shared<HttpDownloader>(manager_.GetIoService(), this);
    meta_->SetLogLabels("download::meta");
    ArmTimer(transfer_.timing.requestTimeout);
    meta_->Start(parsed.ToString(), false);
}

std::string HttpItem::ParsePlayUrl(const std::string& body) const {
    if (body.empty()) return "";
    tinyxml2::XMLDocument document;
    if (document.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) {
        kHttpItemLog(kLogError,
                     "Parse xml document failed, size(%d), error(id:%d, row:%d, col:%d, %s), "
                     "task(%s), url(%s)",
                     static_cast<int>(body.size()), static_cast<int>(document.ErrorID()), document.ErrorLineNum(), 0,
                     document.ErrorStr(), record_.id.c_str(), record_.url.c_str());
        return "";
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    const tinyxml2::XMLElement* data = root ? root->FirstChildElement("data") : nullptr;
    const tinyxml2::XMLElement* playUrl = data ? data->FirstChildElement("playUrl") : nullptr;
    if (playUrl == nullptr) {
        kHttpItemLog(kLogError, "Parse xml document failed, no %s element, task(%s), url(%s)",
                     !root   ? "root"
                     : !data ? "data"
                             : "play url",
                     record_.id.c_str(), record_.url.c_str());
        return "";
    }
    std::string text = playUrl->GetText() ? playUrl->GetText() : "";
    core::common::Trim(text);
    if (text.empty()) {
        kHttpItemLog(kLogError, "Parse xml document failed, play url empty, task(%s), url(%s)", record_.id.c_str(),
                     record_.url.c_str());
    }
    return text;
}

void HttpItem::OnMetaReply(HttpDownloader& downloader) {
    timer_->Cancel();
    const std::string playUrl = ParsePlayUrl(downloader.GetResponse().responseBody);
    meta_.reset();
    if (playUrl.empty()) {
        Finish(kNoDataUrl, "Get data url failed");
        return;
    }
    transfer_.dataUrl = playUrl;
    transfer_.playUrlTime = Now();
    transfer_.metaTries = transfer_.chunkCount = 0;
    kHttpItemLog(kLogInfo, "Parsed task(%s), real data url(%s), orignal url(%s)", record_.id.c_str(),
                 transfer_.dataUrl.c_str(), record_.url.c_str());
    StartData();
}

void HttpItem::StartData() {
    if (file_->IsOpen()) file_->Close();
    if (IsSecureUrl(transfer_.dataUrl)) {
        Finish(kNotSupported, kSecureNotSupported);
        return;
    }
    const std::string directory = File::GetDirectory(record_.tempPath);
    if (!directory.empty() && !File::Exists(directory) && !File::CreateDirectory(directory, 0, true)) {
        kHttpItemLog(kLogError, "Create local directory failed, task(%s), file(%s) (%u:%s)", record_.id.c_str(),
                     record_.tempPath.c_str(), static_cast<unsigned>(errno), std::strerror(errno));
    }
    const bool resume = transfer_.rangeEnabled && File::Exists(record_.tempPath);
    if (!file_->Open(record_.tempPath,
                     resume ? File::kRead | File::kWrite | File::kBinary : File::kWrite | File::kBinary)) {
        const std::string message =
            core::common::FormatString("Open local file failed, %d:%s", errno, std::strerror(errno));
        kHttpItemLog(kLogError, "%s, task(%s), file(%s)", message.c_str(), record_.id.c_str(),
                     record_.tempPath.c_str());
        Finish(kOpenFailed, message);
        return;
    }
    record_.finishedSize = std::max<int64_t>(0, file_->GetSize());
    if (record_.finishedSize > 0 && !file_->Seek(record_.finishedSize, 0)) {
        kHttpItemLog(kLogError, "Seek local file to position(%ld) failed, %d:%s, task(%s), file(%s)",
                     static_cast<long>(record_.finishedSize), errno, std::strerror(errno), record_.id.c_str(),
                     record_.tempPath.c_str());
    }
    UpdateProgress();
    StopData("cancel");
    data_ = std::make_shared<HttpClient>(manager_.GetIoService(), this);
    ArmTimer(transfer_.timing.requestTimeout);
    transfer_.firstDataSeen = false;
    transfer_.requestBytes = 0;
    transfer_.bodyBytesSeen = 0;
    transfer_.lastDataTime = Now();
    transfer_.rangeHeader.clear();
    if (transfer_.rangeEnabled && (record_.finishedSize > 0 || transfer_.metaMode)) {
        if (record_.size >= 0 && record_.finishedSize < record_.size && transfer_.metaMode) {
            const int64_t last = record_.finishedSize + std::min(record_.size - record_.finishedSize, kChunkSize) - 1;
            transfer_.rangeHeader = core::common::FormatString("bytes=%ld-%ld", static_cast<long>(record_.finishedSize),
                                                               static_cast<long>(last));
        } else {
            transfer_.rangeHeader = core::common::FormatString("bytes=%ld-", static_cast<long>(record_.finishedSize));
        }
        data_->SetRequestHeader("Range", transfer_.rangeHeader);
    }
    data_->SetVerbose(transfer_.chunkCount == 0);
    data_->SetName("download::data");
    data_->Start(transfer_.dataUrl);
}

int32_t HttpItem::OnHttpData(HttpClient* client) {
    if (client != data_.get() || record_.state != kStarted) return 0;
    transfer_.lastDataTime = Now();
    if (!IsSuccess(client->Status())) return 0;
    // Data flows again: the next stall starts the count afresh.
    transfer_.stalls = 0;
    if (!file_->IsOpen()) {
        kHttpItemLog(kLogInfo, "Data arrived, but writter closed, %d bytes, task(%s)",
                     static_cast<int>(client->Body().size()), record_.id.c_str());
        return 0;
    }
    if (!transfer_.firstDataSeen) {
        transfer_.firstDataSeen = true;
        if (client->Status() == 200 && !transfer_.rangeHeader.empty()) {
            kHttpItemLog(kLogInfo, "Range not supported, reset position, task(%s), url(%s)", record_.id.c_str(),
                         transfer_.dataUrl.c_str());
            transfer_.rangeEnabled = false;
            record_.finishedSize = 0;
            if (!file_->Seek(0, 0) || !file_->Truncate(0)) {
                kHttpItemLog(kLogError,
                             "Reset file content to seek begin failed, try restore, task(%s), "
                             "file(%s)",
                             record_.id.c_str(), record_.tempPath.c_str());
            }
        }
    }
    LearnSize(*client);
    WriteBody(*client);
    return 0;
}

void HttpItem::LearnSize(const HttpClient& client) {
    if (record_.size >= 0) return;
    if (client.Status() == 200 && client.ContentLength() > 0) {
        record_.size = client.ContentLength();
    } else {
        const auto range = client.Headers().find("content-range");
        if (range == client.Headers().end()) return;
        const size_t slash = range->second.find_last_of('/');
        int64_t total = 0;
        if (slash == std::string::npos || !core::common::ParseDecimal64(range->second.substr(slash + 1), total) ||
            total <= 0) {
            return;
        }
        record_.size = total;
    }
    kHttpItemLog(kLogInfo, "Reset file size to http size(%ld), task(%s)", static_cast<long>(record_.size),
                 record_.id.c_str());
    manager_.Save();
}

bool HttpItem::WriteBody(HttpClient& client) {
    const std::string& body = client.Body();
    const int64_t buffered = static_cast<int64_t>(body.size());
    const int64_t wanted = record_.size >= 0 && record_.finishedSize < record_.size
                               ? std::min(buffered, record_.size - record_.finishedSize)
                               : buffered;
    const int64_t written = file_->WriteData(body.data(), wanted, kWriteChunk);
    if (written != wanted) {
        const std::string message =
            core::common::FormatString("Write data to file failed(%d: %s)", errno, std::strerror(errno));
        kHttpItemLog(kLogError, "%s, %d/%d/%d bytes, size %ld/%ld byts, file(%s) failed, task(%s)", message.c_str(),
                     static_cast<int>(written), static_cast<int>(wanted), static_cast<int>(buffered),
                     static_cast<long>(record_.finishedSize), static_cast<long>(record_.size), record_.filePath.c_str(),
                     record_.id.c_str());
        StopData("cancel");
        file_->Close();
        Finish(File::Exists(record_.tempPath) ? kWriteFailed : kTempFileLost, "Write data to file failed");
        return false;
    }
    client.EmptyBody();
    record_.finishedSize += written;
    transfer_.requestBytes += written;
    record_.downloadRate = record_.downloadRateLastest = std::max<int64_t>(0, client.Speed());
    if (record_.size >= 0 && record_.finishedSize >= record_.size) {
        StopData("");
        Finish(kOk, "OK");
        return true;
    }
    UpdateProgress();
    if (transfer_.rangeEnabled && transfer_.metaMode && transfer_.requestBytes >= kChunkSize) {
        transfer_.dataUrl = client.Url();
        file_->Close();
        ++transfer_.chunkCount;
        std::shared_ptr<HttpItem> self = shared_from_this();
        foundation::post(manager_.GetIoService(), [self] {
            if (self->record_.state == kStarted) self->RequestPlayUrl();
        });
    }
    return true;
}

void HttpItem::OnHttpComplete(HttpDownloader* downloader) {
    if (downloader == meta_.get() && downloader != nullptr) {
        if (record_.state == kStarted) OnMetaReply(*downloader);
        return;
    }
}

void HttpItem::OnHttpComplete(HttpClient* client) {
    if (client == data_.get() && client != nullptr) OnDataComplete(*client);
}

void HttpItem::OnDataComplete(HttpClient& client) {
    kHttpItemLog(kLogInfo, "Data request complete, response code(%d), size(%ld/%ld), task(%s)", client.Status(),
                 static_cast<long>(record_.finishedSize), static_cast<long>(record_.size), record_.id.c_str());
    const std::shared_ptr<HttpClient> finished = std::move(data_);
    DropUnfinishedContent(*finished);
    if (record_.state != kStarted) return;
    if (finished->Scheme() == "https") {
        Finish(kNotSupported, kSecureNotSupported);
        return;
    }
    if (!finished->Completed()) {
        // An answer refused for its framing, a bound or a body that does not
        // inflate fails the task at once: restarting would only fetch it
        // again. Any other failure is the watchdog's to restart.
        if (finished->Refused()) Finish(kDataFailed, "Data Download Failed");
        return;
    }
    const std::string text = core::common::FormatString("Server response failed(%d: %s)", finished->Status(),
                                                        finished->ReasonPhrase().c_str());
    if (file_->IsOpen()) file_->Close();
    if (!IsSuccess(finished->Status())) {
        Finish(kServerFailed, text);
    } else if (record_.size < 0 || record_.finishedSize >= record_.size) {
        Finish(kOk, "OK");
    }
}

void HttpItem::OnTimer() {
    if (record_.state != kStarted) return;
    if (restartPending_) {
        restartPending_ = false;
        RequestPlayUrl();
        return;
    }
    if (meta_) {
        StopMeta("timeout");
        ++transfer_.metaTries;
        kHttpItemLog(kLogError, "Meta timeout for task(%s), url(%s), %d try times, %s", record_.id.c_str(),
                     record_.url.c_str(), transfer_.metaTries,
                     transfer_.metaTries < kMaxMetaTries ? "retry again ..." : "meta failed");
        if (transfer_.metaTries >= kMaxMetaTries) {
            Finish(kMetaFailed, "Meta Request Failed");
        } else {
            RequestPlayUrl();
        }
        return;
    }
    // A compressed body's bytes on the way count as data arriving, though
    // they may not inflate to any content for a while.
    if (data_ && data_->ReceivedBodyBytes() > transfer_.bodyBytesSeen) {
        transfer_.bodyBytesSeen = data_->ReceivedBodyBytes();
        transfer_.lastDataTime = Now();
    }
    if (transfer_.lastDataTime + transfer_.timing.dataTimeout >= Now()) {
        if (data_) record_.downloadRate = std::max<int64_t>(0, data_->Speed());
        ArmTimer(transfer_.timing.requestTimeout);
        return;
    }
    OnStall();
}

void HttpItem::OnStall() {
    ++transfer_.stalls;
    const bool giveUp = transfer_.stalls >= kMaxStalls;
    kHttpItemLog(kLogError, "Data timeout for task(%s), url(%s), %d try times, %s", record_.id.c_str(),
                 record_.url.c_str(), transfer_.stalls, giveUp ? "data failed" : "retry again ...");
    if (giveUp) {
        Finish(kDataFailed, "Data Download Failed");
        return;
    }
    StopData("timeout");
    if (file_->IsOpen()) file_->Close();
    // Each stall in a row doubles the pause before the next attempt.
    const int64_t delay = std::min(transfer_.timing.maxRetryDelay,
                                   transfer_.timing.firstRetryDelay << std::min(transfer_.stalls - 1, 20));
    restartPending_ = true;
    ArmTimer(delay);
}

void HttpItem::Finish(int32_t code, const std::string& text) {
    timer_->Cancel();
    restartPending_ = false;
    StopMeta("cancel");
    StopData("cancel");
    if (file_->IsOpen()) file_->Close();
    record_.errorCode = code;
    record_.errorDetails = text;
    if (code == kOk) {
        record_.state = kFinished;
        record_.progress = 100.0;
        // A target another task names is that task's own, also when its
        // file was deleted: it is neither replaced nor taken over.
        const HttpItem* owner = manager_.TaskNaming(record_.filePath, this);
        if (owner != nullptr) {
            kHttpItemLog(kLogError, "Target is task(%s)'s own, not moved there, task(%s), dest(%s)",
                         owner->GetRecord().id.c_str(), record_.id.c_str(), record_.filePath.c_str());
            errno = EEXIST;
        } else if (File::Exists(record_.filePath)) {
            kHttpItemLog(kLogInfo, "Local file exists when complete, task(%s), delete it(%s)", record_.id.c_str(),
                         record_.filePath.c_str());
            File::Remove(record_.filePath);
        }
        const bool moved = owner == nullptr && File::Rename(record_.tempPath, record_.filePath, true);
        kHttpItemLog(kLogInfo,
                     "Download OK, moved file %s when complete, task(%s), temp(%s), dest(%s) "
                     "(%u:%s)",
                     moved ? "OK" : "FAILED", record_.id.c_str(), record_.tempPath.c_str(), record_.filePath.c_str(),
                     static_cast<unsigned>(moved ? 0 : errno), moved ? "" : std::strerror(errno));
        if (!moved) {
            record_.errorCode = kMoveFailed;
            record_.errorDetails = "Move temp file failed";
            record_.state = kFailed;
        }
    } else {
        record_.state = code == kTempFileLost ? kPaused : kFailed;
        if (record_.finishedSize <= 0 && File::Exists(record_.tempPath)) File::Remove(record_.tempPath);
    }
    manager_.Schedule(false);
    manager_.Save();
}

}  // namespace logic::download
