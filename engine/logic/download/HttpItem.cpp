/*
 * Takes one download task from its page URL to the finished file, writing into a temp file that is
 * renamed to its target at the end. RequestPlayUrl picks the data address, either the task's own
 * URL or one fetched by a signed meta request. StartData then opens the temp file and sends the
 * data request, and OnHttpData passes the body through TakeAnswer and WriteBody. A single timer
 * watches both requests and also times the pause before a retry. A task's success or failure goes
 * through Finish, which closes the file before it renames it and then lets the manager schedule
 * and save. Posted steps and callbacks act only while the state is kStarted, so Pause, Requeue and
 * DeleteFiles close first and then set their state.
 */
#include "engine/logic/download/HttpItem.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <unistd.h>

#include "engine/core/common/Clock.h"
#include "engine/core/common/ContentRange.h"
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

// Ticks measure spans here: the age of a play URL and the silence of a data request. The timestamp
// sent to the meta server is taken from the system clock instead.
int64_t Now() { return core::common::GetTickMicroseconds(); }

constexpr int64_t kWriteChunk = 10240;

bool IsSuccess(int32_t status) { return status >= 200 && status <= 299; }

// Compares the first eight characters without regard to case. A shorter URL simply does not match,
// since substr stops at its end.
bool IsSecureUrl(const std::string& url) { return core::common::ToLower(url.substr(0, 8)) == "https://"; }

constexpr const char* kSecureNotSupported = "https download not supported: the engine has no TLS client";
constexpr const char* kResumeFailedText = "Resume failed: the server's answer does not continue the file";

}  // namespace

// The manager is held by reference and its io service drives the timer and both requests, so it
// has to outlive the item.
HttpItem::HttpItem(HttpManager& manager)
    : manager_(manager), timer_(std::make_unique<Timer>(manager.GetIoService())), file_(std::make_unique<File>()) {}

// Close does not use shared_from_this, which would throw here because the last owner is already
// gone. Keep it so when changing Close or what it calls.
HttpItem::~HttpItem() { Close(); }

// The state number is the index into the table, so the order of the names is tied to the state
// values: 2 gives "finished", while 8 or -1 gives "unknown".
const char* HttpItem::StateName(int32_t state) {
    static const char* const names[] = {"init",   "started", "finished", "pending",
                                        "failed", "paused",  "removed",  "converting"};
    return state >= 0 && state <= 7 ? names[state] : "unknown";
}

// Fills the record of a new task and leaves it pending. The temp file sits beside the target:
// "/a/b.mp4" gets "/a/b.mp4.tmp", so the final rename stays within one directory.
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
    record_.coded = description.coded;
    record_.version = description.version;
}

// Restores only the record. The counters, play URL and range state in transfer_ are not saved, and
// finishedSize is taken anew from the temp file when StartData opens it.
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
    // Saved in whole seconds and held in microseconds, the reverse of ToJson: 1700000000 becomes
    // 1700000000000000. The other times are read back as they were written.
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
    // Lists written before these keys carry none: such a task resumes as
    // before, and the checks of the answer start it again where it must.
    record_.coded = record.find("coded").asBool();
    record_.version.etag = record.find("etag").asString();
    record_.version.lastModified = record.find("lastModified").asString();
}

// Writes the keys FromJson reads. With extended set it adds a second set of names for the same
// values, which FromJson ignores. A field that must survive a restart has to be added to both
// methods.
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
    // The part below a second is dropped, so a creation time read back may be up to one second
    // earlier than the one held before.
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
    target["coded"] = record_.coded;
    target["etag"] = record_.version.etag;
    target["lastModified"] = record_.version.lastModified;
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
    // This key is in seconds, while "finishedTime" above carries the same field undivided. Readers
    // of the two keys must not mix them.
    target["finished_time"] = json::Int64Value(record_.finishedTime / 1000000);
    target["removed_state"] = record_.removeState;
}

// Begins a fresh run with all retry counters at zero. The data URL, its time and rangeEnabled are
// kept, so a quick restart can reuse a play URL that is still young. It returns true even when
// RequestPlayUrl has already failed the task; the record's state tells the outcome.
bool HttpItem::Start() {
    Close();
    // Set before RequestPlayUrl, which may reach Finish at once and put the final state here.
    record_.state = kStarted;
    transfer_.failedChecks = 0;
    record_.errorCode = 0;
    record_.downloadRate = record_.downloadRateLastest = 0;
    transfer_.metaTries = 0;
    transfer_.stalls = 0;
    transfer_.furthestSize = 0;
    transfer_.restarts = 0;
    transfer_.chunkCount = 0;
    record_.errorDetails.clear();
    transfer_.rangeHeader.clear();
    RequestPlayUrl();
    return true;
}

// Ends all activity but leaves the state to the caller. Calling it on an idle item is harmless, as
// each part checks whether there is anything to stop. The requests stop before the file closes, so
// that unfinished compressed content can still be cut through the open file.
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
    // A close that fails here is logged; the next start takes the file's
    // size from what reached it.
    CloseFile();
    record_.downloadRate = record_.downloadRateLastest = 0;
    transfer_.rangeHeader.clear();
}

void HttpItem::Pause() {
    Close();
    record_.state = kPaused;
}

// Puts the task back in the queue. The temp file stays, so the next Start can resume from it.
void HttpItem::Requeue() {
    Close();
    record_.state = kPending;
}

void HttpItem::DeleteFiles() {
    Close();
    for (const auto& [path, what] : {std::pair<const std::string*, const char*>{&record_.tempPath, "temp file"},
                                     std::pair<const std::string*, const char*>{&record_.filePath, "file"}}) {
        // Goes on quietly when there is no path, no file, or the removal worked; only a file that
        // exists and cannot be removed is logged. The task becomes removed in either case.
        if (path->empty() || !File::Exists(*path) || File::Remove(*path)) continue;
        kHttpItemLog(kLogError, "Delete %s failed, task(%s), path(%s) (%u:%s)", what, record_.id.c_str(), path->c_str(),
                     static_cast<unsigned>(errno), std::strerror(errno));
    }
    record_.state = kRemoved;
}

// Looks again at a task that failed on a write. When its temp file has since disappeared, the task
// becomes paused, the same state Finish gives for kTempFileLost. The number of looks is bounded
// and counted from the last Start.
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

// An empty reason makes the client log its own verdict. Stop does not tell the listener, so
// OnHttpComplete does not follow and the unfinished content has to be dropped here, while the
// client can still say whether it inflates and completed.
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
    // Plain answers are left alone, since their bytes count as they stand and can be continued.
    // With no bytes written by this request there is nothing to cut.
    if (!client.Inflates() || client.Completed() || transfer_.requestBytes == 0) return;
    if (record_.size >= 0 && record_.finishedSize >= record_.size) return;  // whole by its size
    // Where the file ended before this request: with 700 bytes held and 700 of them from this
    // answer, the cut is at 0.
    const int64_t start = record_.finishedSize - transfer_.requestBytes;
    // An open file also needs its position moved back, or the next write would land past the new
    // end and leave a gap. A closed one is cut by its path.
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
    // With the size unknown (-1) or zero the last progress stays, which also avoids a division by
    // zero. 250 of 1000 bytes gives 25.0.
    if (record_.size > 0)
        record_.progress = static_cast<double>(record_.finishedSize) * 100 / static_cast<double>(record_.size);
}

// One timer serves the meta timeout, the watch on the data and the pause before a retry. OnTimer
// tells them apart by restartPending_ and meta_, so both must be right when it fires.
void HttpItem::ArmTimer(int64_t micros) {
    timer_->ArmFor(*this, std::chrono::microseconds(micros), &HttpItem::OnTimer);
}

// Entry point for each attempt: first start, retry, next chunk and restart from byte 0. It ends in
// StartData, in a meta request, or in Finish.
void HttpItem::RequestPlayUrl() {
    StopMeta("cancel");
    core::supernode::Url parsed;
    parsed.Parse(record_.url);
    const auto videoInfo = parsed.query.find("vrsVideoInfoId");
    const auto stream = parsed.query.find("stream");
    // Without both query values there is no meta step: the task's URL is itself the data URL.
    if (videoInfo == parsed.query.end() || stream == parsed.query.end()) {
        transfer_.metaMode = false;
        transfer_.dataUrl = record_.url;
        StartData();
        return;
    }
    transfer_.metaMode = true;
    // A play URL is used again while it is younger than kPlayUrlLifetime, so the next chunk or a
    // retry after a stall needs no new meta request. An older one is asked for afresh.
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
    // The signature covers exactly these three values in this order, followed by the manager's
    // secret. The timestamp must be the same string as in the query, which is why it is made once
    // and used twice.
    const std::string signedText =
        core::common::FormatString("stream=%s&timestamp=%s&vrsVideoInfoId=%s", stream->second.c_str(),
                                   milliseconds.c_str(), videoInfo->second.c_str());
    parsed.query["sig"] = core::common::MD5::HexString(signedText + manager_.MetaSecret());
    meta_ = std::make_shared<HttpDownloader>(manager_.GetIoService(), this);
    meta_->SetLogLabels("download::meta");
    ArmTimer(transfer_.timing.requestTimeout);
    meta_->Start(parsed.ToString(), false);
}

// Reads the text at root, data, playUrl and trims it. It returns an empty string for an empty
// body, broken XML, a missing element or blank text, and OnMetaReply treats them all alike.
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
    // GetText returns null when the element holds no text, and a std::string must not be built
    // from null.
    std::string text = playUrl->GetText() ? playUrl->GetText() : "";
    core::common::Trim(text);
    if (text.empty()) {
        kHttpItemLog(kLogError, "Parse xml document failed, play url empty, task(%s), url(%s)", record_.id.c_str(),
                     record_.url.c_str());
    }
    return text;
}

// A reply without a play URL fails the task at once; only a meta request that times out is tried
// again.
void HttpItem::OnMetaReply(HttpDownloader& downloader) {
    timer_->Cancel();
    // The body is read before the reset below, which may destroy the downloader this reference
    // points to.
    const std::string playUrl = ParsePlayUrl(downloader.GetResponse().responseBody);
    meta_.reset();
    if (playUrl.empty()) {
        Finish(kNoDataUrl, "Get data url failed");
        return;
    }
    transfer_.dataUrl = playUrl;
    transfer_.playUrlTime = Now();
    // The meta limit counts timeouts since the last good reply. With chunkCount back at zero, the
    // first data request to the new address logs in full again.
    transfer_.metaTries = transfer_.chunkCount = 0;
    kHttpItemLog(kLogInfo, "Parsed task(%s), real data url(%s), orignal url(%s)", record_.id.c_str(),
                 transfer_.dataUrl.c_str(), record_.url.c_str());
    StartData();
}

// Opens the temp file, decides how much of it counts, and asks for the rest. The file's real size
// sets finishedSize, not the saved record, so bytes lost in a kill are fetched again.
void HttpItem::StartData() {
    if (!CloseFile()) {
        FailWrite();
        return;
    }
    if (IsSecureUrl(transfer_.dataUrl)) {
        Finish(kNotSupported, kSecureNotSupported);
        return;
    }
    const std::string directory = File::GetDirectory(record_.tempPath);
    // Only logged: if the directory is really unusable, the open below fails and ends the task
    // with its own error.
    if (!directory.empty() && !File::Exists(directory) && !File::CreateDirectory(directory, 0, true)) {
        kHttpItemLog(kLogError, "Create local directory failed, task(%s), file(%s) (%u:%s)", record_.id.c_str(),
                     record_.tempPath.c_str(), static_cast<unsigned>(errno), std::strerror(errno));
    }
    // Bytes inflated from a compressed answer cannot be continued: the
    // file starts again.
    const bool resume = transfer_.rangeEnabled && !record_.coded && File::Exists(record_.tempPath);
    // Opening for read and write keeps the bytes already there for a resume; opening for write
    // alone begins the file anew.
    if (!file_->Open(record_.tempPath,
                     resume ? File::kRead | File::kWrite | File::kBinary : File::kWrite | File::kBinary)) {
        const std::string message =
            core::common::FormatString("Open local file failed, %d:%s", errno, std::strerror(errno));
        kHttpItemLog(kLogError, "%s, task(%s), file(%s)", message.c_str(), record_.id.c_str(),
                     record_.tempPath.c_str());
        Finish(kOpenFailed, message);
        return;
    }
    // A size that cannot be read comes out as 0 at the least, so no negative offset gets into the
    // range or the progress.
    record_.finishedSize = std::max<int64_t>(0, file_->GetSize());
    if (record_.finishedSize > 0 && !file_->Seek(record_.finishedSize, 0)) {
        kHttpItemLog(kLogError, "Seek local file to position(%ld) failed, %d:%s, task(%s), file(%s)",
                     static_cast<long>(record_.finishedSize), errno, std::strerror(errno), record_.id.c_str(),
                     record_.tempPath.c_str());
    }
    UpdateProgress();
    StopData("cancel");
    data_ = std::make_shared<HttpClient>(manager_.GetIoService(), this);
    // Counting starts anew for this request: lastDataTime is set to now, so the server gets the
    // full data timeout before silence counts as a stall.
    ArmTimer(transfer_.timing.requestTimeout);
    transfer_.firstDataSeen = false;
    transfer_.requestBytes = 0;
    transfer_.bodyBytesSeen = 0;
    transfer_.lastDataTime = Now();
    transfer_.rangeHeader.clear();
    // A meta task sends a range even from byte 0, because it fetches in chunks. A direct task
    // sends one only to resume.
    if (transfer_.rangeEnabled && !record_.coded && (record_.finishedSize > 0 || transfer_.metaMode)) {
        if (record_.size >= 0 && record_.finishedSize < record_.size && transfer_.metaMode) {
            // Both ends of an HTTP range are included, hence the -1. With 100 of 150 bytes held
            // and a chunk larger than 50, the header is "bytes=100-149".
            const int64_t last = record_.finishedSize + std::min(record_.size - record_.finishedSize, kChunkSize) - 1;
            transfer_.rangeHeader = core::common::FormatString("bytes=%ld-%ld", static_cast<long>(record_.finishedSize),
                                                               static_cast<long>(last));
        } else {
            // Open-ended: either the size is unknown or the task takes the rest in one request.
            // WriteBody still moves a meta task to a new request after a chunk's worth of bytes.
            transfer_.rangeHeader = core::common::FormatString("bytes=%ld-", static_cast<long>(record_.finishedSize));
        }
        data_->SetRequestHeader("Range", transfer_.rangeHeader);
        // The rest of the file only while it is the version the bytes came
        // from; a server that knows it changed sends it whole instead.
        const std::string version = record_.version.IfRange();
        if (record_.finishedSize > 0 && !version.empty()) data_->SetRequestHeader("If-Range", version);
    }
    // Only the first request for a play URL logs in full; later chunks would repeat the same
    // lines.
    data_->SetVerbose(transfer_.chunkCount == 0);
    data_->SetName("download::data");
    data_->Start(transfer_.dataUrl);
}

int32_t HttpItem::OnHttpData(HttpClient* client) {
    // Data from a client that has been replaced, or for a task no longer started, is ignored.
    if (client != data_.get() || record_.state != kStarted) return 0;
    // Comes before the status check, so the body of an error answer also holds off the stall until
    // OnDataComplete judges its status.
    transfer_.lastDataTime = Now();
    if (!IsSuccess(client->Status())) return 0;
    // Data flows again: the next stall starts the count afresh. A compressed
    // answer is fetched from byte 0 on every attempt, so its data is
    // progress only past the furthest byte an attempt reached (WriteBody).
    if (!client->Inflates()) transfer_.stalls = 0;
    // WriteBody closes the file after a full chunk, while the old client may still deliver. Those
    // bytes are ignored here and asked for again by the next range.
    if (!file_->IsOpen()) {
        kHttpItemLog(kLogInfo, "Data arrived, but writter closed, %d bytes, task(%s)",
                     static_cast<int>(client->Body().size()), record_.id.c_str());
        return 0;
    }
    if (!transfer_.firstDataSeen) {
        transfer_.firstDataSeen = true;
        // On false the request has been stopped and the client may be gone, so nothing may touch
        // it after this.
        if (!TakeAnswer(*client)) return 0;
    }
    WriteBody(*client);
    return 0;
}

// The first part of an answer says where its bytes belong. A ranged ask
// answered whole starts the file again in place. A partial answer is
// appended only when it continues the file exactly; one that does not, or
// that is compressed (its range counts compressed bytes, the file holds
// inflated ones), starts the file again with a new request.
bool HttpItem::TakeAnswer(const HttpClient& client) {
    // A 206 is the server's word that it kept to the range. Any other success to a ranged ask
    // carries the whole file from byte 0.
    if (client.Status() == 206) {
        if (client.Inflates()) {
            RefuseCompressedRange();
            return false;
        }
        if (!record_.version.ContinuedBy(client.Headers(), record_.finishedSize, record_.size)) {
            StartAgainFromZero("partial answer that does not continue the file");
            return false;
        }
    } else if (!transfer_.rangeHeader.empty()) {
        ResetPosition();
    }
    LearnAnswer(client);
    return true;
}

// A range counts the bytes of the compressed answer, the file holds
// inflated ones: the file starts again, and asks no range while its
// answers come compressed.
void HttpItem::RefuseCompressedRange() {
    // Set before the restart, which saves the record: the next StartData then sends no Range and
    // does not resume. LearnAnswer sets it again from what the new answer really is.
    record_.coded = true;
    StartAgainFromZero("compressed partial answer");
}

void HttpItem::ResetPosition() {
    kHttpItemLog(kLogInfo, "Range not supported, reset position, task(%s), url(%s)", record_.id.c_str(),
                 transfer_.dataUrl.c_str());
    // Later requests of this item ask no range, and WriteBody no longer splits the download: the
    // rest of this answer is taken in one request.
    transfer_.rangeEnabled = false;
    record_.finishedSize = 0;
    if (!file_->Seek(0, 0) || !file_->Truncate(0)) {
        kHttpItemLog(kLogError,
                     "Reset file content to seek begin failed, try restore, task(%s), "
                     "file(%s)",
                     record_.id.c_str(), record_.tempPath.c_str());
    }
}

// An answer from byte 0 says what the file is: compressed or not, its
// version and its size (a size the caller gave is a hint only). A partial
// one that continues the file adds what the task did not know. Saved
// before any byte is written, so that a task taken up after a kill knows
// what its bytes are.
void HttpItem::LearnAnswer(const HttpClient& client) {
    // Kept for comparison, so the list is saved only when the answer taught something new, not on
    // each request.
    const Record before = record_;
    if (record_.finishedSize == 0) {
        record_.coded = client.Inflates();
        // Unknown again, so that LearnSize takes the server's figure over the caller's hint; it
        // leaves a known size untouched.
        record_.size = -1;
        record_.version = {};
    }
    if (record_.version.Empty()) record_.version = core::common::FileVersion::Of(client.Headers());
    LearnSize(client);
    if (record_.coded != before.coded || record_.size != before.size || record_.version != before.version) {
        manager_.Save();
    }
}

void HttpItem::LearnSize(const HttpClient& client) {
    if (record_.size >= 0) return;
    core::common::ContentRange range;
    const auto header = client.Headers().find("content-range");
    // For a compressed body ContentLength() is -1 until the whole is inflated, so the size mostly
    // stays unknown and OnDataComplete ends the task by the answer's completion.
    if (client.Status() == 200 && client.ContentLength() > 0) {
        record_.size = client.ContentLength();
    } else if (header != client.Headers().end() && core::common::ContentRange::Parse(header->second, range) &&
               range.total > 0) {
        // The total, not the length of the part: "bytes 100-199/1000" gives 1000.
        record_.size = range.total;
    } else {
        return;
    }
    kHttpItemLog(kLogInfo, "Reset file size to http size(%ld), task(%s)", static_cast<long>(record_.size),
                 record_.id.c_str());
}

// The file starts again from byte 0 with a new request, which learns the
// file's size and version afresh. Once per start: a server that answers so
// again fails the task.
void HttpItem::StartAgainFromZero(const char* reason) {
    const bool giveUp = transfer_.restarts > 0;
    kHttpItemLog(kLogError, "Answer does not continue the file (%s, %ld/%ld bytes), %s, task(%s), url(%s)", reason,
                 static_cast<long>(record_.finishedSize), static_cast<long>(record_.size),
                 giveUp ? "resume failed" : "start again from byte 0", record_.id.c_str(), transfer_.dataUrl.c_str());
    if (giveUp) {
        Finish(kResumeFailed, kResumeFailedText);
        return;
    }
    ++transfer_.restarts;
    // The request stops and the file closes before the cut by path, so no buffered byte can be
    // written after it.
    StopData("cancel");
    if (file_->IsOpen()) file_->Close();  // its bytes are dropped anyway
    if (File::Exists(record_.tempPath) && ::truncate(record_.tempPath.c_str(), 0) != 0) {
        kHttpItemLog(kLogError, "Cut local file failed, task(%s), file(%s) (%u:%s)", record_.id.c_str(),
                     record_.tempPath.c_str(), static_cast<unsigned>(errno), std::strerror(errno));
        FailWrite();
        return;
    }
    record_.finishedSize = 0;
    record_.progress = 0;
    record_.size = -1;
    record_.version = {};
    manager_.Save();
    std::shared_ptr<HttpItem> self = shared_from_this();
    // Posted because this may run inside the client's own callback. The shared pointer keeps the
    // item alive until then, and the state check drops the step if the task was paused or ended
    // meanwhile.
    foundation::post(manager_.GetIoService(), [self] {
        if (self->record_.state == kStarted) self->RequestPlayUrl();
    });
}

// Appends what the client holds, then ends the task, moves on to the next chunk, or waits for
// more. False means that writing or closing failed and the task has already ended.
bool HttpItem::WriteBody(HttpClient& client) {
    const std::string& body = client.Body();
    const int64_t buffered = static_cast<int64_t>(body.size());
    // Never writes past a known size: at 900 of 1000 bytes, a buffer of 300 gives 100, and the
    // surplus is dropped.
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
        FailWrite();
        return false;
    }
    // Emptied only after the write went through; the client leaves it to the owner to take its
    // bytes away.
    client.EmptyBody();
    record_.finishedSize += written;
    transfer_.requestBytes += written;
    // After an attempt that reached 4000 bytes, a compressed answer fetched again from 0 clears
    // the stall count only once it passes 4000. Otherwise a server that always breaks off early
    // would be retried without end.
    if (record_.finishedSize > transfer_.furthestSize) {
        transfer_.furthestSize = record_.finishedSize;
        transfer_.stalls = 0;
    }
    record_.downloadRate = record_.downloadRateLastest = std::max<int64_t>(0, client.Speed());
    // The size decides, without waiting for the server to end the answer. StopData may destroy the
    // client, so it must not be used after this.
    if (record_.size >= 0 && record_.finishedSize >= record_.size) {
        StopData("");
        Finish(kOk, "OK");
        return true;
    }
    UpdateProgress();
    if (transfer_.rangeEnabled && transfer_.metaMode && !transfer_.rangeHeader.empty() &&
        transfer_.requestBytes >= kChunkSize) {
        // The address after redirects, copied while the client still exists, so the next chunk
        // goes straight there.
        transfer_.dataUrl = client.Url();
        if (!CloseFile()) {
            FailWrite();
            return false;
        }
        ++transfer_.chunkCount;
        std::shared_ptr<HttpItem> self = shared_from_this();
        // The next request is posted, not made here: StartData stops the current client, which is
        // still in the middle of this callback.
        foundation::post(manager_.GetIoService(), [self] {
            if (self->record_.state == kStarted) self->RequestPlayUrl();
        });
    }
    return true;
}

void HttpItem::OnHttpComplete(HttpDownloader* downloader) {
    // Comparing with meta_ ignores a downloader that is no longer the current one.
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
    // Taken out of data_ first, so that a later Finish or StopData does not stop and log a request
    // that has already ended. The local pointer keeps the client alive to the end of this method.
    const std::shared_ptr<HttpClient> finished = std::move(data_);
    // Must be called here because StopData no longer sees this client. It comes before the state
    // check, so that the file holds whole answers whatever the state.
    DropUnfinishedContent(*finished);
    if (record_.state != kStarted) return;
    // StartData refuses https addresses, so this scheme can only come from a redirect. Checked
    // first, so the task fails with the true cause instead of being retried.
    if (finished->Scheme() == "https") {
        Finish(kNotSupported, kSecureNotSupported);
        return;
    }
    if (finished->Status() == 206 && finished->Inflates()) {
        // None of it inflated: the range began inside the compressed stream.
        RefuseCompressedRange();
        return;
    }
    if (!finished->Completed()) {
        // An answer refused for its framing, a bound or a body that does not
        // inflate fails the task at once: restarting would only fetch it
        // again. Any other failure is the watchdog's to restart.
        if (finished->Refused()) Finish(kDataFailed, "Data Download Failed");
        return;
    }
    if (finished->Status() == 416 && !transfer_.rangeHeader.empty()) {
        // The file on the server is shorter than the bytes the task holds.
        StartAgainFromZero("range not satisfiable");
        return;
    }
    if (!IsSuccess(finished->Status())) {
        Finish(kServerFailed, core::common::FormatString("Server response failed(%d: %s)", finished->Status(),
                                                         finished->ReasonPhrase().c_str()));
    } else if (record_.size < 0 || record_.finishedSize >= record_.size) {
        // With no known size, the end of a complete answer is the only sign that the file is
        // whole.
        Finish(kOk, "OK");
    } else if (!CloseFile()) {
        // When the close works but bytes are missing, the task stays started. Either a posted step
        // already brings the next chunk, or the timer finds the silence and retries from the bytes
        // held.
        FailWrite();
    }
}

// Handles in this order a retry pause that has run out, a meta request without reply, and the
// regular look at the data. The first two return early, as no data is expected then.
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
    // Silence is noticed at the next look, not at the exact moment: with looks every 5 s and a
    // limit of 12 s, a stall shows at 15 s.
    if (transfer_.lastDataTime + transfer_.timing.dataTimeout >= Now()) {
        if (data_) record_.downloadRate = std::max<int64_t>(0, data_->Speed());
        ArmTimer(transfer_.timing.requestTimeout);
        return;
    }
    OnStall();
}

// Gives up at kMaxStalls; below it, the request is dropped and RequestPlayUrl runs again after a
// pause. The count goes back to zero when real progress arrives, so it measures stalls in a row.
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
    if (!CloseFile()) {
        FailWrite();
        return;
    }
    // Each stall in a row doubles the pause before the next attempt.
    const int64_t delay = std::min(transfer_.timing.maxRetryDelay,
                                   transfer_.timing.firstRetryDelay << std::min(transfer_.stalls - 1, 20));
    restartPending_ = true;
    ArmTimer(delay);
}

// Sets the outcome of a run. Requests stop before the file closes, so no write can follow, and
// success still depends on the close and the rename.
void HttpItem::Finish(int32_t code, const std::string& text) {
    timer_->Cancel();
    restartPending_ = false;
    StopMeta("cancel");
    StopData("cancel");
    // The file takes its target's name only once every byte reached it: a
    // full disk may show only at the last flush, when the file closes. (No
    // fsync: it would hold the engine thread, and with it playback, for as
    // long as the storage takes to write the whole file.)
    if (!CloseFile() && code == kOk) {
        // FailWrite calls Finish again, but with a failure code, so this branch is not entered a
        // second time.
        FailWrite();
        return;
    }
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
            // No system call failed here, so errno is set by hand for the log line below. It comes
            // after the log above, which might change it.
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
        // The download itself is complete, but without the rename the target does not exist, so
        // the task counts as failed. The temp file is not deleted here.
        if (!moved) {
            record_.errorCode = kMoveFailed;
            record_.errorDetails = "Move temp file failed";
            record_.state = kFailed;
        }
    } else {
        record_.state = code == kTempFileLost ? kPaused : kFailed;
        // An empty temp file has nothing to resume and is removed; one with bytes stays for the
        // next Start.
        if (record_.finishedSize <= 0 && File::Exists(record_.tempPath)) File::Remove(record_.tempPath);
    }
    // Comes after the final state is set, so that the manager plans and saves with the outcome and
    // not with a task still marked started.
    manager_.Schedule(false);
    manager_.Save();
}

// A failed close means bytes stdio still held never reached the file, or an
// earlier write failed.
bool HttpItem::CloseFile() {
    // A file that is not open counts as closed well, so this may be called at any point, also
    // twice in a row.
    if (!file_->IsOpen() || file_->Close()) return true;
    kHttpItemLog(kLogError, "Close local file failed(%d: %s), size %ld/%ld byts, file(%s), task(%s)", errno,
                 std::strerror(errno), static_cast<long>(record_.finishedSize), static_cast<long>(record_.size),
                 record_.tempPath.c_str(), record_.id.c_str());
    return false;
}

// A write that did not reach the file ends the task, its temporary file
// kept for a resume (or the task paused when that file is gone).
void HttpItem::FailWrite() {
    StopData("cancel");
    // The result is ignored because the task fails anyway. Closing here means that Finish finds no
    // open file and does not report a second error.
    if (file_->IsOpen()) file_->Close();
    Finish(File::Exists(record_.tempPath) ? kWriteFailed : kTempFileLost, "Write data to file failed");
}

}  // namespace logic::download
