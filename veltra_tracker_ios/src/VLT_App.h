#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "veltra_tracker_ios/src/TextArg.h"
#include "veltra_tracker_ios/src/VLT_Action.h"
#include "veltra_tracker_ios/src/VLT_Ver.h"
#include "veltra_tracker_ios/src/records/App.h"

class VLT_Event;
class VLT_MusicPlay;
class VLT_VideoPlay;
class VLT_Widget;

// One run of one application: identity, version, user, store, properties,
// statistics and the run's steps, and the factory of the run's other
// records. The facade hands the same run to every thread that asks for an
// application by name, so every operation, the report included, holds the
// run's lock.
class VLT_App : public std::enable_shared_from_this<VLT_App> {
    struct Key {};

public:
    using Dictionary = std::map<std::string, std::string>;
    using Text = veltra::TextArg;

    // A free name; one of the application tables' names is marked "ERR:".
    static std::shared_ptr<VLT_App> initAppwithStr(Text name);
    // Names from the application table and the system-interface table.
    static std::shared_ptr<VLT_App> initAppwithEnum(int32_t code);
    static std::shared_ptr<VLT_App> initAppwithWnUI(int32_t code);

    VLT_App(Key, std::string id);

    // Runs f on the record under the run's lock; the facade builds the
    // run's report this way.
    template <class F>
    decltype(auto) withRecord(F&& f) {
        std::lock_guard lock(mutex_);
        return f(mapp_);
    }
    // The record itself, for a caller that already keeps to one thread.
    veltra::App* mpapp() { return &mapp_; }

    void setSignedUserId(Text userId);
    std::string getSignedUserId() const;
    void setAppStore(int32_t code);
    std::string getAppStore() const;
    void setChannel(Text channel) { addNamedProp("channel", channel); }
    void setStartFrom(Text startFrom) { addNamedProp("startFrom", startFrom); }
    bool getUserHolder() const;
    void setUserHolder(bool holder);
    bool getStoreHolder() const;
    void setStoreHolder(bool holder);

    void addPropwithStr(Text name, Text value);
    void addPropwithEnum(int32_t code, Text value);
    void addStatswithStr(Text name, Text value);
    void addStatswithEnum(int32_t code, Text value);

    void run() { step("run"); }
    void ready() { step("ready"); }
    void deactive(Text des = "") { step("deactive", des); }
    void exit(Text des = "") { step("exit", des); }
    void login(Text userId);
    void logout();

    std::string getId() const;
    std::string getRunId() const;
    int64_t getCurTime() const;
    std::string getAppVersion() const;
    // Designates the run's own version: setting it changes the run.
    VLT_Ver getVersion();
    Dictionary getProps() const;
    std::vector<VLT_Action> getActs() const;

    std::shared_ptr<VLT_VideoPlay> createVideoPlay();
    std::shared_ptr<VLT_MusicPlay> createMusicPlay();
    std::shared_ptr<VLT_Event> createEventwithEnum(int32_t eventCode);
    std::shared_ptr<VLT_Event> createEventwithStr(Text eventName);
    std::shared_ptr<VLT_Widget> createWidget(Text widgetId);

private:
    // A version of its own for each record the run makes.
    VLT_Ver versionSnapshot() const;
    void step(const std::string& name, const std::string& des = "");
    // Kept only when the value is not empty and the key is new.
    void addNamedProp(const std::string& key, const std::string& value);
    // Sets the user id and whether it is still to be reported; lock held.
    void setUserLocked(const std::string& userId);

    mutable std::mutex mutex_;
    veltra::App mapp_;
};
