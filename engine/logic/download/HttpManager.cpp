/*
 * Keeps an ordered list of offline downloads and decides when each may run. Tasks enter through
 * AddTask or are read back from the state file, and list order is the order in which Schedule
 * starts pending ones, up to kParallelLimit at a time. Downloads give way to channels: while one
 * is open Schedule starts nothing, and the timer requeues what runs. Two tasks must not write the
 * same file, so adding, resuming, deleting and loading all look up who else names a path.
 * Initialize comes first, as it sets the folders and the state path; changes then reach disk
 * through Save, which goes by way of a temporary file and a backup.
 */
#include "engine/logic/download/HttpManager.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "engine/core/common/Base64.h"
#include "engine/core/common/Clock.h"
#include "engine/core/common/File.h"
#include "engine/core/common/FolderGuard.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/json/FastWriter.h"
#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Manager.h"
#include "platform/foundation/Asio.h"

namespace logic::download {

using core::common::File;
using namespace core::common::log_names;

namespace {

constexpr LogScope kHttpManagerLog{"logic::download::HttpManager"};

// Callers take an empty result as a parameter that was not given.
std::string Param(const json::Value& params, const char* key) { return params.find(key).asString(); }

// A converting task still occupies one of the kParallelLimit places, although PauseRunning leaves
// it alone.
bool IsActive(const HttpItem& item) {
    return item.GetState() == HttpItem::kStarted || item.GetState() == HttpItem::kConverting;
}

// Goes through the text once, so the ampersands it writes itself are not escaped again. Working
// byte by byte does not harm UTF-8, whose multi-byte characters contain no ASCII bytes.
std::string XmlEscape(const std::string& text) {
    std::string escaped;
    for (char ch : text) {
        switch (ch) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += ch;
        }
    }
    return escaped;
}

// A task names itself, what it fetches and where it writes; an entry
// without one of these (or no object at all) is no task.
bool IsTaskRecord(const json::Value& record) {
    if (record.type() != json::objectValue) return false;
    for (const char* key : {"id", "url", "tempPath", "filePath"}) {
        const json::Value& value = record.find(key);
        // A value of another type counts as absent: an entry whose id is the number 7 is skipped,
        // just like one whose url is an empty string.
        if (value.type() != json::stringValue || value.asString().empty()) return false;
    }
    return true;
}

}  // namespace

// The timer is built on the channel manager's io context, so its turns run wherever that context
// is run.
HttpManager::HttpManager(base::Manager& channelManager, core::supernode::Enviroment& environment,
                         base::EventListener* listener)
    : channelManager_(channelManager),
      environment_(environment),
      timer_(std::make_unique<Timer>(channelManager.GetIoService())) {}

HttpManager::~HttpManager() = default;

boost::asio::io_context& HttpManager::GetIoService() const { return channelManager_.GetIoService(); }

const std::string& HttpManager::MetaSecret() const { return environment_.GetSettings().downloadMetaSecret; }

bool HttpManager::HasOpenChannel() const { return channelManager_.GetChannelCount() > 0; }

// The folders are stored before the early return, so PlaceTarget is bound by them even without a
// data directory. In that case enabled_ is not set, Save writes nothing and no timer is armed
// here. A data directory that cannot be created is only logged, and the manager still runs and
// returns true.
bool HttpManager::Initialize(const std::string& dataDirectory, std::vector<std::string> folders) {
    folders_ = std::move(folders);
    if (dataDirectory.empty()) return true;
    enabled_ = true;
    statePath_ = core::common::FormatString("%s/%s", dataDirectory.c_str(), kStateFileName);
    File::ToUnixPath(statePath_);
    backupPath_ = statePath_ + ".bak";
    tempPath_ = statePath_ + ".tmp";
    if (!File::Exists(dataDirectory) && !File::CreateDirectory(dataDirectory, 0, true)) {
        kHttpManagerLog(kLogError, "Create data directory(%s) failed (%u:%s)", dataDirectory.c_str(),
                        static_cast<unsigned>(errno), std::strerror(errno));
    }
    kHttpManagerLog(kLogInfo, "Initialize from state file(%s)", statePath_.c_str());
    // Loading precedes the first scheduling, which would otherwise find an empty list and leave
    // the stored tasks to a later timer turn.
    Load();
    if (HasOpenChannel()) {
        PauseRunning();
    } else {
        Schedule(true);
    }
    ArmTimer();
    return true;
}

// The order matters: the timer goes first so that no turn restarts a task, and Save must run
// before the list is cleared and enabled_ drops, or it would write an empty list or nothing at
// all. Close keeps the state, so a running task is stored as started and LoadFrom queues it again.
void HttpManager::Stop() {
    timer_->Cancel();
    for (const auto& item : items_) item->Close();
    Save();
    items_.clear();
    enabled_ = false;
}

void HttpManager::ArmTimer() {
    timer_->ArmFor(*this, std::chrono::microseconds(schedulePeriod), &HttpManager::OnTimer);
}

// Arms the next turn only after the work of this one is done, so two turns cannot overlap. Polling
// the channel count here is how downloads stop after a channel opens and go on after the last one
// closes.
void HttpManager::OnTimer() {
    if (HasOpenChannel()) {
        PauseRunning();
    } else {
        Schedule(true);
    }
    ArmTimer();
}

// Both AddTask and LoadFrom create their tasks here, so the time limits are in place before a task
// can start.
std::shared_ptr<HttpItem> HttpManager::NewItem() {
    auto item = std::make_shared<HttpItem>(*this);
    item->SetTiming(itemTiming);
    return item;
}

// Turns the requested path into the one to write, or returns an empty string and sets the message
// when the folder guard refuses it. With "/data" as first folder, "movies/" and the file name
// "a.mkv" become "movies/a.mkv" and then "/data/movies/a.mkv". The message is left alone on
// success.
std::string HttpManager::PlaceTarget(const std::string& requested, const std::string& fileName,
                                     std::string& message) const {
    std::string path = requested;
    File::ToUnixPath(path);
    if (!path.empty() && path.back() == '/') path += fileName.empty() ? "file" : fileName;
    if (!path.empty() && path[0] != '/' && !folders_.empty()) path = folders_.front() + "/" + path;
    // The guard comes last, so it judges the complete path, with the file name and the default
    // folder already joined.
    const std::string placed = core::common::FolderGuard(folders_).Resolve(path);
    if (placed.empty()) message = "file path is not allowed";
    return placed;
}

// Returns 1 for a task added, 0 if it is already finished, -1 if it exists unfinished, -3 for a
// URL that cannot be used or a full list, and -4 for a bad path. With readd set, a matching task
// is replaced instead of reported.
int HttpManager::AddTask(const std::string& url, const json::Value& params, bool readd, std::string& message) {
    if (url.empty()) {
        kHttpManagerLog(kLogInfo, "Invalid channel url");
        message = "Exception";
        return -3;
    }
    if (core::common::ToLower(url.substr(0, 8)) == "https://") {
        kHttpManagerLog(kLogError, "Refuse https url(%s): the engine has no TLS client", url.c_str());
        message = "https download not supported";
        return -3;
    }
    const std::string protocol = url.rfind("http://", 0) == 0 ? "http" : "ftp";
    std::string taskId = Param(params, "taskid");
    // Without an id the URL's hash serves, so adding the same URL twice without one finds the
    // first task.
    if (taskId.empty()) taskId = core::common::MD5::HexString(url);
    const std::string requestedPath = Param(params, "filepath");
    if (requestedPath.empty()) {
        kHttpManagerLog(kLogInfo, "Invalid file path, task id(%s), url(%s) failed", taskId.c_str(), url.c_str());
        message = "file path is empty";
        return -4;
    }
    std::string fileName = Param(params, "filename");
    std::string filePath = PlaceTarget(requestedPath, fileName, message);
    if (filePath.empty()) {
        kHttpManagerLog(kLogError, "File path(%s) outside the download folders, task id(%s)", requestedPath.c_str(),
                        taskId.c_str());
        return -4;
    }
    // Describe appends the same suffix, so this is the temporary file the new task would write.
    const std::string duplicateKey = filePath + ".tmp";
    std::optional<HttpItem::Record> replaced;
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        HttpItem& item = **it;
        const HttpItem::Record& record = item.GetRecord();
        // A task matches by id in whatever state, or by temporary file while it is unfinished. A
        // finished task with another id is passed over: its path is dealt with below by choosing a
        // free name.
        if (record.id != taskId && (record.state == HttpItem::kFinished || record.tempPath != duplicateKey)) continue;
        if (!readd) {
            if (item.GetState() == HttpItem::kFinished) {
                message = "file download completed";
                return 0;
            }
            kHttpManagerLog(kLogInfo, "Already exists task, task id(%s), url(%s), ignore", taskId.c_str(), url.c_str());
            message = "task already exist";
            return -1;
        }
        // The old task's transfers and timer stop before it leaves the list, so it no longer
        // writes to the temporary file the new task may take over. The record is copied because
        // the reference to it belongs to the item being erased.
        item.Close();
        replaced = record;
        items_.erase(it);
        break;
    }
    // Checked after a replaced task has left the list, so re-adding works even when the list was
    // exactly full.
    if (items_.size() >= kCapacity) {
        kHttpManagerLog(kLogInfo, "Capacity overflow %d item(s), add task id(%s), url(%s) failed",
                        static_cast<int>(kCapacity), taskId.c_str(), url.c_str());
        message = "Exception";
        return -3;
    }
    HttpItem::Description description;
    description.id = taskId;
    description.url = url;
    description.protocol = protocol;
    description.name = Param(params, "name");
    if (Param(params, "enc") == "base64") description.name = core::common::Base64Decode(description.name);
    description.appTag = Param(params, "apptag");
    // Minus one stands for a size not yet known.
    description.size = params.isMember("filesize") ? params.find("filesize").asInt64() : -1;
    const int64_t now = core::common::GetTickMicroseconds();
    // Taken before a free name is sought, so the task keeps the name asked for: it may show
    // "movie.mkv" while writing "movie(1).mkv".
    if (fileName.empty()) fileName = File::GetFileName(filePath);
    description.fileName = fileName;
    description.fileExt = Param(params, "fileext");
    if (description.fileExt.empty()) description.fileExt = File::GetExtension(fileName);
    if (description.name.empty()) description.name = fileName;
    // A target is taken by a file there and by every task that names it,
    // also a finished one whose file was deleted since: it may fetch again.
    const PathTest taken = [this](const std::string& path) {
        // Both names are tested because a task writes two files; a candidate is free only if no
        // task names it or its temporary companion.
        return File::Exists(path) || TaskNaming(path) != nullptr || TaskNaming(path + ".tmp") != nullptr;
    };
    if (taken(filePath)) {
        const std::string free = FreeFileName(filePath, taken);
        if (free.empty()) {
            kHttpManagerLog(kLogError, "Invalid file path(%s) and try failed, task id(%s), url(%s) failed",
                            filePath.c_str(), taskId.c_str(), url.c_str());
            message = "file path is invalid";
            return -4;
        }
        filePath = free;
    }
    description.filePath = filePath;
    // What is known of the partial bytes holds only for the same temporary file. If a free name
    // had to be chosen, the new task writes elsewhere and must start without that knowledge.
    if (replaced && replaced->tempPath == filePath + ".tmp") {
        description.coded = replaced->coded;
        description.version = replaced->version;
    }
    auto item = NewItem();
    item->Describe(description, now);
    // A new task goes to the front, so it gets priority 1 and Schedule looks at it before the
    // older ones.
    items_.push_front(item);
    kHttpManagerLog(kLogInfo, "Add new task id(%s), url(%s) OK, total %d download(s) now", taskId.c_str(), url.c_str(),
                    static_cast<int>(items_.size()));
    RenumberPriorities();
    // Passes false because the Save that follows stores the new task and its started state in one
    // write.
    Schedule(false);
    Save();
    message = "add task success";
    return 1;
}

std::string HttpManager::FreeFileName(const std::string& path) {
    return FreeFileName(path, [](const std::string& candidate) { return File::Exists(candidate); });
}

// Tries "name(1).ext", "name(2).ext" and so on in the same directory until the test finds one
// free, and returns an empty string after 100001 attempts. The test is a parameter so that AddTask
// can also count names held by tasks, while the other overload looks only at the disk.
std::string HttpManager::FreeFileName(const std::string& path, const PathTest& taken) {
    const std::string directory = File::GetDirectory(path);
    const std::string fileName = File::GetFileName(path);
    const std::string extension = File::GetExtension(path);
    // The extension comes without its dot, hence the extra 1: "movie(2).mkv" has 12 characters,
    // and 12 - 3 - 1 leaves the 8 of "movie(2)".
    std::string base = !extension.empty() && extension.size() < fileName.size()
                           ? fileName.substr(0, fileName.size() - extension.size() - 1)
                           : fileName;
    // An existing counter is dropped so that counters do not pile up: in "movie(2)" the scan runs
    // back from the closing bracket over the digit to the bracket at index 5, leaving "movie", and
    // the first candidate is "movie(1)" rather than "movie(2)(1)". A bracket holding anything but
    // digits, as in "movie(uncut)", stays.
    if (!base.empty() && base.back() == ')') {
        size_t cut = std::string::npos;
        for (size_t i = base.size() - 1; i-- > 0;) {
            if (base[i] >= '0' && base[i] <= '9') continue;
            if (base[i] != '(') break;
            cut = i;
        }
        if (cut != std::string::npos) base.resize(cut);
    }
    for (int n = 1; n <= 100001; ++n) {
        const std::string candidate = core::common::FormatString("%s/%s(%d)%s%s", directory.c_str(), base.c_str(), n,
                                                                 extension.empty() ? "" : ".", extension.c_str());
        if (!taken(candidate)) return candidate;
    }
    return "";
}

// Finds the first task whose target or temporary file is this path; both are compared because one
// task's target may be another's temporary file. Removed tasks hold nothing, and an empty path
// matches no one. The pointer is only good while the task stays in the list.
const HttpItem* HttpManager::TaskNaming(const std::string& path, const HttpItem* except) const {
    if (path.empty()) return nullptr;
    for (const auto& item : items_) {
        const HttpItem::Record& record = item->GetRecord();
        if (item.get() == except || record.state == HttpItem::kRemoved) continue;
        if (record.filePath == path || record.tempPath == path) return item.get();
    }
    return nullptr;
}

// Tests both files of the task against both files of the others. If one task targets "/d/a.tmp"
// and this one "/d/a", only the second lookup, by temporary path, finds the clash.
const HttpItem* HttpManager::HolderOf(const HttpItem& task) const {
    const HttpItem* holder = TaskNaming(task.GetRecord().filePath, &task);
    return holder != nullptr ? holder : TaskNaming(task.GetRecord().tempPath, &task);
}

// A task not running fetches again, a finished one too: into its temporary
// file, whose finish replaces its own file (kept whole until then). Unless
// another task names its file or its temporary file: the two would write
// one file.
bool HttpManager::Resume(HttpItem& item) {
    const HttpItem::Record& record = item.GetRecord();
    // Already running counts as success, so DoAction does not report a failure for it.
    if (item.GetState() == HttpItem::kStarted) return true;
    if (const HttpItem* holder = HolderOf(item)) {
        kHttpManagerLog(kLogError, "Resume task(%s) refused, its file(%s) is held by task(%s)", record.id.c_str(),
                        record.filePath.c_str(), holder->GetRecord().id.c_str());
        return false;
    }
    // Only queues the task; the Schedule call at the end of DoAction starts it if a place is free
    // and no channel is open.
    item.SetState(HttpItem::kPending);
    return true;
}

// Files that another task names stay: in a list from before tasks never
// shared a file, two may name one.
void HttpManager::DeleteFilesOf(HttpItem& item, bool everyTask) {
    const HttpItem::Record& record = item.GetRecord();
    // When two tasks share a file, the first one deleted leaves it in place. During "deleteall"
    // that task is then erased from the list, so the last one finds no holder and removes the
    // file.
    if (const HttpItem* holder = HolderOf(item)) {
        kHttpManagerLog(kLogInfo, "Delete task(%s) keeps its file(%s), task(%s) names it too", record.id.c_str(),
                        record.filePath.c_str(), holder->GetRecord().id.c_str());
        return;
    }
    kHttpManagerLog(kLogInfo, "Delete %stask(%s), file(%s), tmp(%s)", everyTask ? "all " : "", record.id.c_str(),
                    record.filePath.c_str(), record.tempPath.c_str());
    item.DeleteFiles();
}

// Applies one action to the task with this id, or to the whole list. Returns false when no task
// matched or no resume was accepted; then nothing is scheduled or saved.
bool HttpManager::DoAction(const std::string& action, const std::string& taskid, const json::Value& params) {
    // An empty id means the whole list only for pause and resume; "deleteall" ignores the id, and
    // other actions are refused without one, so a forgotten id cannot remove or move a task.
    const bool everyTask = action == "deleteall" || (taskid.empty() && (action == "pause" || action == "resume"));
    if (taskid.empty() && !everyTask) {
        kHttpManagerLog(kLogError, "Download action(%s) needs a task id, nothing done", action.c_str());
        return false;
    }
    int matched = 0;
    for (auto it = items_.begin(); it != items_.end();) {
        // Its own reference keeps the task alive after the list entry is erased.
        const std::shared_ptr<HttpItem> item = *it;
        if (!everyTask && item->GetRecord().id != taskid) {
            ++it;
            continue;
        }
        ++matched;
        if (action == "remove" || action == "delete" || action == "deleteall") {
            const bool deleteFiles = action == "deleteall" || params.find("del_file").asInt() == 1;
            // Closed before its files are deleted, so no transfer is still writing to them.
            item->Close();
            if (deleteFiles) DeleteFilesOf(*item, action == "deleteall");
            it = items_.erase(it);
            // The erase already moved the iterator on, so the loop continues without advancing it
            // again.
            if (action == "deleteall") continue;
            break;
        }
        // The moves relink the list node without copying the task and then leave the loop, since
        // the iterator now stands at another place in the order.
        if (action == "prefer") {
            items_.splice(items_.begin(), items_, it);
            break;
        }
        if (action == "up") {
            // Puts the task before its predecessor: in A, B, C, moving C up gives A, C, B. The
            // first task stays where it is, and that still counts as done.
            if (it != items_.begin()) items_.splice(std::prev(it), items_, it);
            break;
        }
        if (action == "down") {
            auto next = std::next(it);
            // Pulls the successor in front instead of moving the task itself: in A, B, C, moving A
            // down gives B, A, C.
            if (next != items_.end()) items_.splice(it, items_, next);
            break;
        }
        if (action == "pause") {
            item->Pause();
        } else if (action == "resume" && !Resume(*item)) {
            // A refused resume is taken out of the count, so resuming a single task whose file is
            // held returns false.
            --matched;
        }
        ++it;
    }
    if (matched == 0) return false;
    Schedule(false);
    Save();
    return true;
}

// Saves only if a task was requeued; the timer comes here on every turn while a channel is open,
// and would otherwise rewrite the state file each time.
void HttpManager::PauseRunning() {
    int requeued = 0;
    for (const auto& item : items_) {
        if (item->GetState() != HttpItem::kStarted) continue;
        item->Requeue();
        ++requeued;
    }
    if (requeued > 0) Save();
}

// Fills the free places from the front of the list. Callers that save afterwards themselves pass
// false, which avoids writing the file twice.
void HttpManager::Schedule(bool save) {
    if (items_.empty() || HasOpenChannel()) return;
    int active = 0;
    for (const auto& item : items_) active += IsActive(*item) ? 1 : 0;
    if (active >= kParallelLimit) return;
    int started = 0;
    for (auto it = items_.begin(); it != items_.end() && active < kParallelLimit; ++it) {
        // Held here: a task that fails at once may change the list.
        const std::shared_ptr<HttpItem> item = *it;
        // A task gets either the check or a start in one pass, so a failed one that the check
        // makes pending is started by a later pass at the earliest.
        if (item->GetState() == HttpItem::kFailed) {
            item->CheckFailed();
        } else if (item->GetState() == HttpItem::kPending) {
            item->Start();
            // Counted without looking at the result of Start, so a task that fails at once still
            // uses up its place for this pass, and the next pass can fill it.
            ++active;
            ++started;
        }
    }
    if (started == 0) return;
    if (save) Save();
    kHttpManagerLog(kLogInfo, "Schedule %d new download(s), %d downloading item(s), total %d download(s) now", started,
                    active, static_cast<int>(items_.size()));
}

void HttpManager::RenumberPriorities() {
    int32_t priority = 0;
    for (const auto& item : items_) item->SetPriority(++priority);
}

void HttpManager::ToJson(json::Value& target) const {
    target = json::Value(json::arrayValue);
    for (const auto& item : items_) item->ToJson(target.append(json::Value()), true);
}

// Gives the list as XML in scheduling order. Values pass through XmlEscape, while the element
// names are fixed words that need none. Creation time is converted from microseconds to whole
// seconds, and a size of -1 means not yet known.
std::string HttpManager::ToXml() const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><resources>";
    for (const auto& item : items_) {
        const HttpItem::Record& record = item->GetRecord();
        const std::pair<const char*, std::string> members[] = {
            {"apptag_", record.appTag},
            {"taskid_", record.id},
            {"state_", std::to_string(record.state)},
            {"stateName_", HttpItem::StateName(record.state)},
            {"removedState_", std::to_string(record.removeState)},
            {"priority_", std::to_string(record.priority)},
            {"errorCode_", std::to_string(record.errorCode)},
            {"url_", record.url},
            {"filename_", record.fileName},
            {"filepathTmp_", record.tempPath},
            {"filepath_", record.filePath},
            {"createTime_", std::to_string(record.createTime / 1000000)},
            {"progress_", core::common::DoubleToString(record.progress)},
            {"finishedSize_", std::to_string(record.finishedSize)},
            {"size_", std::to_string(record.size)},
            {"fileext_", record.fileExt},
            {"downloadRate_", std::to_string(record.downloadRate)},
            {"base64Url_", core::common::Base64Encode(record.url)},
        };
        xml += "<resource>";
        for (const auto& [name, value] : members) {
            xml += core::common::FormatString("<%s>%s</%s>", name, XmlEscape(value).c_str(), name);
        }
        xml += "</resource>";
    }
    return xml + "</resources>";
}

// Writes the whole list to a temporary file and then renames it into place, so an interrupted
// write cannot damage the state file in use. Returns false without writing when there is no state
// path or the manager is stopped.
bool HttpManager::Save() {
    if (statePath_.empty() || !enabled_) return false;
    json::Value root(json::objectValue);
    json::Value& list = root["items"];
    list = json::Value(json::arrayValue);
    for (const auto& item : items_) item->ToJson(list.append(json::Value()), false);
    lastSaveTime = core::common::GetSystemTimeMicroseconds();
    root["lastSaveTime"] = json::Value(static_cast<json::Int64>(lastSaveTime));
    const std::string text = json::FastWriter().write(root);
    File file;
    if (!file.Open(tempPath_, File::kWrite | File::kBinary)) {
        kHttpManagerLog(kLogError, "Open file(%s) to write failed (%u:%s)", tempPath_.c_str(),
                        static_cast<unsigned>(errno), std::strerror(errno));
        return false;
    }
    const int64_t written = file.WriteData(text.data(), static_cast<int64_t>(text.size()), 10240);
    // The data must be on disk before the renames; otherwise a crash could leave the final name on
    // a file whose content never arrived.
    const bool synced = file.Sync();
    file.Close();
    if (written != static_cast<int64_t>(text.size()) || !synced) {
        kHttpManagerLog(kLogError, "Write to file(%s) failed (%u:%s)", tempPath_.c_str(), static_cast<unsigned>(errno),
                        std::strerror(errno));
        File::Remove(tempPath_);
        return false;
    }
    // The file written last stays as the backup until the new one is in place.
    if (File::Exists(statePath_) && !File::Rename(statePath_, backupPath_, true)) {
        kHttpManagerLog(kLogError, "Keep backup(%s) failed (%u:%s)", backupPath_.c_str(), static_cast<unsigned>(errno),
                        std::strerror(errno));
    }
    // Between the two renames no state file exists under its own name. If the program ends there,
    // or this rename fails, Load falls back to the backup.
    if (!File::Rename(tempPath_, statePath_, true)) {
        kHttpManagerLog(kLogError, "Move file(%s) to(%s) failed (%u:%s)", tempPath_.c_str(), statePath_.c_str(),
                        static_cast<unsigned>(errno), std::strerror(errno));
        return false;
    }
    return true;
}

// Tries the state file, then the backup, and stops at the first that can be read. An unreadable
// one is moved away, as the next Save would otherwise rename it over the backup and lose the good
// copy. With neither file present the list stays empty.
void HttpManager::Load() {
    for (const std::string* path : {&statePath_, &backupPath_}) {
        if (!File::Exists(*path)) continue;
        if (LoadFrom(*path)) return;
        SetAside(*path);
    }
}

// Keeps the file under a name ending in the time in seconds: a clock of 1700000000123456
// microseconds gives the suffix ".unreadable-1700000000".
void HttpManager::SetAside(const std::string& path) {
    const std::string aside = core::common::FormatString(
        "%s.unreadable-%ld", path.c_str(), static_cast<long>(core::common::GetSystemTimeMicroseconds() / 1000000));
    const bool moved = File::Rename(path, aside, false);
    kHttpManagerLog(kLogError, "Unreadable state file(%s) moved to(%s) %s", path.c_str(), aside.c_str(),
                    moved ? "OK" : "FAILED");
}

// Every return of false comes before the first task is added, so a fallback to the backup cannot
// mix the tasks of two files.
bool HttpManager::LoadFrom(const std::string& path) {
    File file;
    if (!file.Open(path, File::kRead | File::kBinary)) {
        kHttpManagerLog(kLogError, "Open file(%s) to read failed (%u:%s)", path.c_str(), static_cast<unsigned>(errno),
                        std::strerror(errno));
        return false;
    }
    std::string text;
    if (file.ReadString(text, kMaxStateFileSize) < 0) {
        kHttpManagerLog(kLogError, "Read from file(%s) failed (%u:%s)", path.c_str(), static_cast<unsigned>(errno),
                        std::strerror(errno));
        return false;
    }
    json::Value root;
    json::Reader reader;
    if (!reader.parse(text, root) || !root.isObject() || !root.find("items").isArray()) {
        kHttpManagerLog(kLogError, "Parse json from(%s), data(size: %d) failed", path.c_str(),
                        static_cast<int>(text.size()));
        return false;
    }
    lastSaveTime = root.find("lastSaveTime").asInt64();
    const json::Value& list = root.find("items");
    int skipped = 0;
    int loaded = 0;
    for (json::Value::UInt i = 0; i < list.size(); ++i) {
        // One bad entry does not cost the rest of the list, but it is gone from the file after the
        // next Save, which writes only loaded tasks.
        if (!IsTaskRecord(list[i])) {
            ++skipped;
            continue;
        }
        auto item = NewItem();
        item->FromJson(list[i]);
        // No transfer survives a restart, so a task stored as started goes back to the queue. If
        // the directory of its temporary file is missing, perhaps on a drive not mounted, it waits
        // paused instead of being started.
        if (item->GetState() == HttpItem::kStarted || item->GetState() == HttpItem::kPending) {
            item->SetState(File::Exists(File::GetDirectory(item->GetRecord().tempPath)) ? HttpItem::kPending
                                                                                        : HttpItem::kPaused);
        }
        // Of tasks that name one file (a list from before that was refused),
        // the first keeps it; a later one waits paused, so they never both
        // write it.
        const HttpItem* holder = item->GetState() == HttpItem::kPending ? HolderOf(*item) : nullptr;
        if (holder != nullptr) {
            kHttpManagerLog(kLogError, "Pause task(%s), its file(%s) is held by task(%s)", item->GetRecord().id.c_str(),
                            item->GetRecord().filePath.c_str(), holder->GetRecord().id.c_str());
            item->SetState(HttpItem::kPaused);
        }
        // Appending keeps the stored order, and with it the order in which Schedule starts the
        // tasks.
        items_.push_back(item);
        ++loaded;
    }
    if (skipped > 0) {
        kHttpManagerLog(kLogError, "Skipped %d entries of state file(%s) that are no tasks", skipped, path.c_str());
    }
    kHttpManagerLog(kLogInfo, "Loaded %d tasks from state file", loaded);
    return true;
}

}  // namespace logic::download
