#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/logic/download/HttpItem.h"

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
}
namespace logic::base {
class EventListener;
class Manager;
}  // namespace logic::base

namespace logic::download {

// The offline download list: accepts tasks and user actions from the local
// HTTP API, starts up to three at a time while no channel plays, puts them
// back in the queue whenever playback starts, and keeps the list in
// "rvn-download-states.json" in the data folder. A save writes ".tmp",
// keeps the previous file as ".bak" and renames, so a crash during a save
// loses no task; a file that cannot be read is moved aside, never
// overwritten. Targets must lie inside the download folders. Engine thread
// only; held by a shared pointer.
class HttpManager : public std::enable_shared_from_this<HttpManager> {
public:
    static constexpr size_t kCapacity = 1000;
    static constexpr int kParallelLimit = 3;
    static constexpr int64_t kMaxStateFileSize = 4096000;
    static constexpr const char* kStateFileName = "rvn-download-states.json";
    static constexpr int64_t kSchedulePeriod = 5000000;  // microseconds

    HttpManager(base::Manager& channelManager, core::supernode::Enviroment& environment, base::EventListener* listener);
    virtual ~HttpManager();
    HttpManager(const HttpManager&) = delete;
    HttpManager& operator=(const HttpManager&) = delete;

    // folders: where task files may be written; the first one also takes
    // relative file paths. Loads the state file when dataDirectory is set.
    bool Initialize(const std::string& dataDirectory, std::vector<std::string> folders);
    // Codes: 1 added, 0 already finished, -1 exists, -3 no URL or full,
    // -4 file path empty, invalid or outside the download folders.
    int AddTask(const std::string& url, const json::Value& params, bool readd, std::string& message);
    // True when a task matched. An empty task id matches every task for
    // "pause", "resume" and "deleteall", and none for the others. A resume
    // that is refused counts as no match.
    bool DoAction(const std::string& action, const std::string& taskid, const json::Value& params);
    // Every started task goes back to pending: playback comes first.
    void PauseRunning();
    void ToJson(json::Value& target) const;
    // The list in the XML form the application's download wrapper reads.
    std::string ToXml() const;
    void Stop();

    // Called by tasks.
    void Schedule(bool save);
    bool Save();
    boost::asio::io_context& GetIoService() const;
    const std::string& MetaSecret() const;
    // The first task besides except whose file or temporary file is path,
    // or null. A task owns what it names until it is removed.
    const HttpItem* TaskNaming(const std::string& path, const HttpItem* except = nullptr) const;

    const std::list<std::shared_ptr<HttpItem>>& Items() const { return items_; }
    const std::string& StatePath() const { return statePath_; }
    const std::vector<std::string>& Folders() const { return folders_; }
    int64_t lastSaveTime = 0;     // microseconds since 1970
    HttpItem::Timing itemTiming;  // given to every new or loaded task
    int64_t schedulePeriod = kSchedulePeriod;

    // The first free "name(n).ext" next to a taken path; empty when none up
    // to 100001 is free. Without a test, a path is taken when a file is there.
    using PathTest = std::function<bool(const std::string&)>;
    static std::string FreeFileName(const std::string& path);
    static std::string FreeFileName(const std::string& path, const PathTest& taken);

private:
    using Timer = core::common::SteadyTimer;

    bool HasOpenChannel() const;
    std::shared_ptr<HttpItem> NewItem();
    // The target inside the download folders, or empty with the reason.
    std::string PlaceTarget(const std::string& requested, const std::string& fileName, std::string& message) const;
    // Another task that names the task's file or temporary file, or null.
    const HttpItem* HolderOf(const HttpItem& task) const;
    bool Resume(HttpItem& item);
    // Deletes the task's file and temporary file unless another task names them.
    void DeleteFilesOf(HttpItem& item, bool everyTask);
    void RenumberPriorities();
    void Load();
    bool LoadFrom(const std::string& path);
    void SetAside(const std::string& path);
    void ArmTimer();
    void OnTimer();

    base::Manager& channelManager_;
    core::supernode::Enviroment& environment_;
    std::unique_ptr<Timer> timer_;
    std::list<std::shared_ptr<HttpItem>> items_;
    std::vector<std::string> folders_;
    bool enabled_ = false;
    std::string statePath_;
    std::string backupPath_;
    std::string tempPath_;
};

}  // namespace logic::download
