#include "engine/logic/download/HttpItem.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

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
    state = kPending;
    id = description.id;
    url = description.url;
    protocol = description.protocol;
    name = description.name;
    appTag = description.appTag;
    size = description.size;
    createTime = now;
    fileName = description.fileName;
    fileExt = description.fileExt;
    filePath = description.filePath;
    tempPath = description.filePath + ".tmp";
}

void HttpItem::FromJson(const json::Value& record) {
    state = record.find("state").asInt();
    priority = record.find("priority").asInt();
    errorCode = record.find("errorCode").asInt();
    removeState = record.find("removeState").asInt();
    progress = record.find("progress").asDouble();
    size = record.find("size").asInt64();
    finishedSize = record.find("finishedSize").asInt64();
    downloadRate = record.find("downloadRate").asInt64();
    downloadRateLastest = record.find("downloadRateLastest").asInt64();
    createTime = record.find("createTime").asInt64() * 1000000;
    updateTime = record.find("updateTime").asInt64();
    finishedTime = record.find("finishedTime").asInt64();
    transferCompletedTime = record.find("transferCompletedTime").asInt64();
    id = record.find("id").asString();
    url = record.find("url").asString();
    appTag = record.find("appTag").asString();
    name = record.find("name").asString();
    protocol = record.find("protocol").asString();
    tempPath = record.find("tempPath").asString();
    filePath = record.find("filePath").asString();
    fileName = record.find("fileName").asString();
    fileExt = record.find("fileExt").asString();
    errorDetails = record.find("errorDetails").asString();
}

void HttpItem::ToJson(json::Value& target, bool extended) const {
    target = json::Value(json::objectValue);
    target["state"] = state;
    target["priority"] = priority;
    target["errorCode"] = errorCode;
    target["removeState"] = removeState;
    target["progress"] = progress;
    target["size"] = json::Int64Value(size);
    target["finishedSize"] = json::Int64Value(finishedSize);
    target["downloadRate"] = json::Int64Value(downloadRate);
    target["downloadRateLastest"] = json::Int64Value(downloadRateLastest);
    target["createTime"] = json::Int64Value(createTime / 1000000);
    target["updateTime"] = json::Int64Value(updateTime);
    target["finishedTime"] = json::Int64Value(finishedTime);
    target["transferCompletedTime"] = json::Int64Value(transferCompletedTime);
    target["id"] = id;
    target["url"] = url;
    target["appTag"] = appTag;
    target["name"] = name;
    target["protocol"] = protocol;
    target["tempPath"] = tempPath;
    target["filePath"] = filePath;
    target["fileName"] = fileName;
    target["fileExt"] = fileExt;
    target["errorDetails"] = errorDetails;
    if (!extended) return;
    target["taskid"] = id;
    target["app_tag"] = appTag;
    target["filename"] = fileName;
    target["fileext"] = fileExt;
    target["stateName"] = StateName(state);
    target["state_name"] = StateName(state);
    target["filepath"] = filePath;
    target["filepath_tmp"] = tempPath;
    target["error_code"] = errorCode;
    target["download_rate"] = json::Int64Value(downloadRate);
    target["finished_size"] = json::Int64Value(finishedSize);
    target["create_time"] = json::Int64Value(createTime / 1000000);
    target["finished_time"] = json::Int64Value(finishedTime / 1000000);
    target["removed_state"] = removeState;
}

bool HttpItem::Start() {
    Close();
    state = kStarted;
    failedChecks = 0;
    errorCode = 0;
    downloadRate = downloadRateLastest = 0;
    metaTries = 0;
    stalls = 0;
    chunkCount = 0;
    errorDetails.clear();
    rangeHeader.clear();
    RequestPlayUrl();
    return true;
}

void HttpItem::Close() {
    timer_->Cancel();
    restartPending_ = false;
    if (meta_) {
        kHttpItemLog(kLogInfo, "Close to stop meta downloading task(%s), url(%s)", id.c_str(), url.c_str());
        StopMeta("cancel");
    }
    if (data_) {
        kHttpItemLog(kLogInfo, "Close to stop data downloading task(%s), url(%s)", id.c_str(), url.c_str());
        StopData("cancel");
    }
    if (file_->IsOpen()) file_->Close();
    downloadRate = downloadRateLastest = 0;
    rangeHeader.clear();
}

void HttpItem::Pause() {
    Close();
    state = kPaused;
}

void HttpItem::Requeue() {
    Close();
    state = kPending;
}

void HttpItem::DeleteFiles() {
    Close();
    for (const auto& [path, what] : {std::pair<const std::string*, const char*>{&tempPath, "temp file"},
                                     std::pair<const std::string*, const char*>{&filePath, "file"}}) {
        if (path->empty() || !File::Exists(*path) || File::Remove(*path)) continue;
        kHttpItemLog(kLogError, "Delete %s failed, task(%s), path(%s) (%u:%s)", what, id.c_str(), path->c_str(),
                     static_cast<unsigned>(errno), std::strerror(errno));
    }
    state = kRemoved;
}

void HttpItem::CheckFailed() {
    if (failedChecks > kMaxFailedChecks || errorCode != kWriteFailed || tempPath.empty()) return;
    ++failedChecks;
    if (!File::Exists(tempPath)) state = kPaused;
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
    data_.reset();
}

void HttpItem::ArmTimer(int64_t micros) {
    timer_->ArmFor(*this, std::chrono::microseconds(micros), &HttpItem::OnTimer);
}

void HttpItem::RequestPlayUrl() {
    StopMeta("cancel");
    core::supernode::Url parsed;
    parsed.Parse(url);
    const auto videoInfo = parsed.query.find("vrsVideoInfoId");
    const auto stream = parsed.query.find("stream");
    if (videoInfo == parsed.query.end() || stream == parsed.query.end()) {
        metaMode = false;
        dataUrl = url;
        StartData();
        return;
    }
    metaMode = true;
    if (!dataUrl.empty() && Now() - kPlayUrlLifetime < playUrlTime) {
        StartData();
        return;
    }
    if (IsSecureUrl(url)) {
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
    ArmTimer(timing.requestTimeout);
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
                     document.ErrorStr(), id.c_str(), url.c_str());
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
                     id.c_str(), url.c_str());
        return "";
    }
    std::string text = playUrl->GetText() ? playUrl->GetText() : "";
    core::common::Trim(text);
    if (text.empty()) {
        kHttpItemLog(kLogError, "Parse xml document failed, play url empty, task(%s), url(%s)", id.c_str(),
                     url.c_str());
    }
    return text;
}

void HttpItem::OnMetaReply(HttpDownloader& downloader) {
    timer_->Cancel();
    const std::string playUrl = ParsePlayUrl(downloader.responseBody);
    meta_.reset();
    if (playUrl.empty()) {
        Finish(kNoDataUrl, "Get data url failed");
        return;
    }
    dataUrl = playUrl;
    playUrlTime = Now();
    metaTries = chunkCount = 0;
    kHttpItemLog(kLogInfo, "Parsed task(%s), real data url(%s), orignal url(%s)", id.c_str(), dataUrl.c_str(),
                 url.c_str());
    StartData();
}

void HttpItem::StartData() {
    if (file_->IsOpen()) file_->Close();
    if (IsSecureUrl(dataUrl)) {
        Finish(kNotSupported, kSecureNotSupported);
        return;
    }
    const std::string directory = File::GetDirectory(tempPath);
    if (!directory.empty() && !File::Exists(directory) && !File::CreateDirectory(directory, 0, true)) {
        kHttpItemLog(kLogError, "Create local directory failed, task(%s), file(%s) (%u:%s)", id.c_str(),
                     tempPath.c_str(), static_cast<unsigned>(errno), std::strerror(errno));
    }
    const bool resume = rangeEnabled && File::Exists(tempPath);
    if (!file_->Open(tempPath, resume ? File::kRead | File::kWrite | File::kBinary : File::kWrite | File::kBinary)) {
        const std::string message =
            core::common::FormatString("Open local file failed, %d:%s", errno, std::strerror(errno));
        kHttpItemLog(kLogError, "%s, task(%s), file(%s)", message.c_str(), id.c_str(), tempPath.c_str());
        Finish(kOpenFailed, message);
        return;
    }
    finishedSize = std::max<int64_t>(0, file_->GetSize());
    if (finishedSize > 0 && !file_->Seek(finishedSize, 0)) {
        kHttpItemLog(kLogError, "Seek local file to position(%ld) failed, %d:%s, task(%s), file(%s)",
                     static_cast<long>(finishedSize), errno, std::strerror(errno), id.c_str(), tempPath.c_str());
    }
    if (size > 0) progress = static_cast<double>(finishedSize) * 100 / static_cast<double>(size);
    StopData("cancel");
    data_ = std::make_shared<HttpDownloader>(manager_.GetIoService(), this);
    // The file must hold the bytes exactly as served.
    data_->SetAcceptCompressed(false);
    ArmTimer(timing.requestTimeout);
    firstDataSeen = false;
    requestBytes = 0;
    lastDataTime = Now();
    rangeHeader.clear();
    if (rangeEnabled && (finishedSize > 0 || metaMode)) {
        if (size >= 0 && finishedSize < size && metaMode) {
            const int64_t last = finishedSize + std::min(size - finishedSize, kChunkSize) - 1;
            rangeHeader =
                core::common::FormatString("bytes=%ld-%ld", static_cast<long>(finishedSize), static_cast<long>(last));
        } else {
            rangeHeader = core::common::FormatString("bytes=%ld-", static_cast<long>(finishedSize));
        }
        data_->requestHeaders["Range"] = rangeHeader;
    }
    data_->SetVerbose(chunkCount == 0);
    data_->SetLogLabels("download::data");
    data_->Start(dataUrl, false);
}

int32_t HttpItem::OnHttpData(HttpDownloader* downloader) {
    if (downloader != data_.get() || state != kStarted) return 0;
    lastDataTime = Now();
    if (!IsSuccess(downloader->responseCode)) return 0;
    // Data flows again: the next stall starts the count afresh.
    stalls = 0;
    if (!file_->IsOpen()) {
        kHttpItemLog(kLogInfo, "Data arrived, but writter closed, %d bytes, task(%s)",
                     static_cast<int>(downloader->responseBody.size()), id.c_str());
        return 0;
    }
    if (!firstDataSeen) {
        firstDataSeen = true;
        if (downloader->responseCode == 200 && !rangeHeader.empty()) {
            kHttpItemLog(kLogInfo, "Range not supported, reset position, task(%s), url(%s)", id.c_str(),
                         dataUrl.c_str());
            rangeEnabled = false;
            finishedSize = 0;
            if (!file_->Seek(0, 0) || !file_->Truncate(0)) {
                kHttpItemLog(kLogError,
                             "Reset file content to seek begin failed, try restore, task(%s), "
                             "file(%s)",
                             id.c_str(), tempPath.c_str());
            }
        }
    }
    LearnSize(*downloader);
    WriteBody(*downloader);
    return 0;
}

void HttpItem::LearnSize(const HttpDownloader& downloader) {
    if (size >= 0) return;
    if (downloader.responseCode == 200 && downloader.contentLength > 0) {
        size = downloader.contentLength;
    } else {
        const auto range = downloader.responseHeaders.find("content-range");
        if (range == downloader.responseHeaders.end()) return;
        const size_t slash = range->second.find_last_of('/');
        int64_t total = 0;
        if (slash == std::string::npos || !core::common::ParseDecimal64(range->second.substr(slash + 1), total) ||
            total <= 0) {
            return;
        }
        size = total;
    }
    kHttpItemLog(kLogInfo, "Reset file size to http size(%ld), task(%s)", static_cast<long>(size), id.c_str());
    manager_.Save();
}

bool HttpItem::WriteBody(HttpDownloader& downloader) {
    std::string& body = downloader.responseBody;
    const int64_t buffered = static_cast<int64_t>(body.size());
    const int64_t wanted = size >= 0 && finishedSize < size ? std::min(buffered, size - finishedSize) : buffered;
    const int64_t written = file_->WriteData(body.data(), wanted, kWriteChunk);
    if (written != wanted) {
        const std::string message =
            core::common::FormatString("Write data to file failed(%d: %s)", errno, std::strerror(errno));
        kHttpItemLog(kLogError, "%s, %d/%d/%d bytes, size %ld/%ld byts, file(%s) failed, task(%s)", message.c_str(),
                     static_cast<int>(written), static_cast<int>(wanted), static_cast<int>(buffered),
                     static_cast<long>(finishedSize), static_cast<long>(size), filePath.c_str(), id.c_str());
        StopData("cancel");
        file_->Close();
        Finish(File::Exists(tempPath) ? kWriteFailed : kTempFileLost, "Write data to file failed");
        return false;
    }
    body.clear();
    finishedSize += written;
    requestBytes += written;
    downloadRate = downloadRateLastest = std::max<int64_t>(0, downloader.speed);
    if (size >= 0 && finishedSize >= size) {
        StopData("");
        Finish(kOk, "OK");
        return true;
    }
    if (size > 0) progress = static_cast<double>(finishedSize) * 100 / static_cast<double>(size);
    if (rangeEnabled && metaMode && requestBytes >= kChunkSize) {
        dataUrl = downloader.url;
        file_->Close();
        ++chunkCount;
        std::shared_ptr<HttpItem> self = shared_from_this();
        foundation::post(manager_.GetIoService(), [self] {
            if (self->state == kStarted) self->RequestPlayUrl();
        });
    }
    return true;
}

void HttpItem::OnHttpComplete(HttpDownloader* downloader) {
    if (downloader == meta_.get() && downloader != nullptr) {
        if (state == kStarted) OnMetaReply(*downloader);
        return;
    }
    if (downloader == data_.get() && downloader != nullptr) OnDataComplete(*downloader);
}

void HttpItem::OnDataComplete(HttpDownloader& downloader) {
    kHttpItemLog(kLogInfo, "Data request complete, response code(%d), size(%ld/%ld), task(%s)", downloader.responseCode,
                 static_cast<long>(finishedSize), static_cast<long>(size), id.c_str());
    const std::shared_ptr<HttpDownloader> finished = std::move(data_);
    if (state != kStarted) return;
    if (finished->scheme == "https") {
        Finish(kNotSupported, kSecureNotSupported);
        return;
    }
    if (!finished->succeeded) return;  // the watchdog restarts the transfer
    const std::string text = core::common::FormatString("Server response failed(%d: %s)", finished->responseCode,
                                                        finished->responseDetails.c_str());
    if (file_->IsOpen()) file_->Close();
    if (!IsSuccess(finished->responseCode)) {
        Finish(kServerFailed, text);
    } else if (size < 0 || finishedSize >= size) {
        Finish(kOk, "OK");
    }
}

void HttpItem::OnTimer() {
    if (state != kStarted) return;
    if (restartPending_) {
        restartPending_ = false;
        RequestPlayUrl();
        return;
    }
    if (meta_) {
        StopMeta("timeout");
        ++metaTries;
        kHttpItemLog(kLogError, "Meta timeout for task(%s), url(%s), %d try times, %s", id.c_str(), url.c_str(),
                     metaTries, metaTries < kMaxMetaTries ? "retry again ..." : "meta failed");
        if (metaTries >= kMaxMetaTries) {
            Finish(kMetaFailed, "Meta Request Failed");
        } else {
            RequestPlayUrl();
        }
        return;
    }
    if (lastDataTime + timing.dataTimeout >= Now()) {
        if (data_) downloadRate = std::max<int64_t>(0, data_->speed);
        ArmTimer(timing.requestTimeout);
        return;
    }
    OnStall();
}

void HttpItem::OnStall() {
    ++stalls;
    const bool giveUp = stalls >= kMaxStalls;
    kHttpItemLog(kLogError, "Data timeout for task(%s), url(%s), %d try times, %s", id.c_str(), url.c_str(), stalls,
                 giveUp ? "data failed" : "retry again ...");
    if (giveUp) {
        Finish(kDataFailed, "Data Download Failed");
        return;
    }
    StopData("timeout");
    if (file_->IsOpen()) file_->Close();
    // Each stall in a row doubles the pause before the next attempt.
    const int64_t delay = std::min(timing.maxRetryDelay, timing.firstRetryDelay << std::min(stalls - 1, 20));
    restartPending_ = true;
    ArmTimer(delay);
}

void HttpItem::Finish(int32_t code, const std::string& text) {
    timer_->Cancel();
    restartPending_ = false;
    StopMeta("cancel");
    StopData("cancel");
    if (file_->IsOpen()) file_->Close();
    errorCode = code;
    errorDetails = text;
    if (code == kOk) {
        state = kFinished;
        progress = 100.0;
        if (File::Exists(filePath)) {
            kHttpItemLog(kLogInfo, "Local file exists when complete, task(%s), delete it(%s)", id.c_str(),
                         filePath.c_str());
            File::Remove(filePath);
        }
        const bool moved = File::Rename(tempPath, filePath, true);
        kHttpItemLog(kLogInfo,
                     "Download OK, moved file %s when complete, task(%s), temp(%s), dest(%s) "
                     "(%u:%s)",
                     moved ? "OK" : "FAILED", id.c_str(), tempPath.c_str(), filePath.c_str(),
                     static_cast<unsigned>(moved ? 0 : errno), moved ? "" : std::strerror(errno));
        if (!moved) {
            errorCode = kMoveFailed;
            errorDetails = "Move temp file failed";
            state = kFailed;
        }
    } else {
        state = code == kTempFileLost ? kPaused : kFailed;
        if (finishedSize <= 0 && File::Exists(tempPath)) File::Remove(tempPath);
    }
    manager_.Schedule(false);
    manager_.Save();
}

}  // namespace logic::download
