#include "veltra_tracker_ios/src/VLT_App.h"

#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/VLT_Event.h"
#include "veltra_tracker_ios/src/VLT_MusicPlay.h"
#include "veltra_tracker_ios/src/VLT_VideoPlay.h"
#include "veltra_tracker_ios/src/VLT_Widget.h"
#include "veltra_tracker_ios/src/records/RecordRules.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace tables = veltra::ValueTables;

namespace {
const std::string statsPrefix = "stats_";
}

std::shared_ptr<VLT_App> VLT_App::initAppwithStr(Text name) {
    return std::make_shared<VLT_App>(Key{}, veltra::freeAppName(name));
}

std::shared_ptr<VLT_App> VLT_App::initAppwithEnum(int32_t code) {
    return std::make_shared<VLT_App>(Key{}, tables::AppName(code));
}

std::shared_ptr<VLT_App> VLT_App::initAppwithWnUI(int32_t code) {
    return std::make_shared<VLT_App>(Key{}, tables::UIName(code));
}

VLT_App::VLT_App(Key, std::string id) {
    mapp_.id = std::move(id);
    mapp_.runId = veltra::newRecordId();
    mapp_.timestamp = veltra::currentTimeMs();
}

void VLT_App::setUserLocked(const std::string& userId) {
    mapp_.userId = userId;
    mapp_.userHolder = !userId.empty();
}

void VLT_App::setSignedUserId(Text userId) {
    std::lock_guard lock(mutex_);
    setUserLocked(userId);
}

std::string VLT_App::getSignedUserId() const {
    std::lock_guard lock(mutex_);
    return mapp_.userId;
}

void VLT_App::setAppStore(int32_t code) {
    std::lock_guard lock(mutex_);
    mapp_.appstore = tables::AppStore(code);
    mapp_.storeHolder = true;
}

std::string VLT_App::getAppStore() const {
    std::lock_guard lock(mutex_);
    return mapp_.appstore;
}

bool VLT_App::getUserHolder() const {
    std::lock_guard lock(mutex_);
    return mapp_.userHolder;
}

void VLT_App::setUserHolder(bool holder) {
    std::lock_guard lock(mutex_);
    mapp_.userHolder = holder;
}

bool VLT_App::getStoreHolder() const {
    std::lock_guard lock(mutex_);
    return mapp_.storeHolder;
}

void VLT_App::setStoreHolder(bool holder) {
    std::lock_guard lock(mutex_);
    mapp_.storeHolder = holder;
}

void VLT_App::addNamedProp(const std::string& key, const std::string& value) {
    if (value.empty()) return;
    std::lock_guard lock(mutex_);
    veltra::addPropIfAbsent(mapp_.props, key, value);
}

void VLT_App::addPropwithStr(Text name, Text value) {
    std::lock_guard lock(mutex_);
    veltra::addFreeProp(mapp_.props, name, value);
}

void VLT_App::addPropwithEnum(int32_t code, Text value) {
    std::lock_guard lock(mutex_);
    veltra::addCodedProp(mapp_.props, code, value);
}

// Statistics share the properties; only "stats_" in the key tells them apart.
void VLT_App::addStatswithStr(Text name, Text value) {
    std::lock_guard lock(mutex_);
    std::string key = statsPrefix + name.str();
    if (tables::isReservedPropName(name)) key.insert(0, "ERR:");
    veltra::addPropIfAbsent(mapp_.props, key, value);
}

void VLT_App::addStatswithEnum(int32_t code, Text value) {
    std::lock_guard lock(mutex_);
    veltra::addPropIfAbsent(mapp_.props, statsPrefix + tables::PropName(code), value);
}

void VLT_App::step(const std::string& name, const std::string& des) {
    std::lock_guard lock(mutex_);
    veltra::appendStep(mapp_.acts, name).des = des;
}

void VLT_App::login(Text userId) {
    std::lock_guard lock(mutex_);
    veltra::appendStep(mapp_.acts, "login").des = userId;
    setUserLocked(userId);
}

void VLT_App::logout() {
    std::lock_guard lock(mutex_);
    veltra::appendStep(mapp_.acts, "logout").des = mapp_.userId;
    setUserLocked("");
}

std::string VLT_App::getId() const {
    std::lock_guard lock(mutex_);
    return mapp_.id;
}

std::string VLT_App::getRunId() const {
    std::lock_guard lock(mutex_);
    return mapp_.runId;
}

int64_t VLT_App::getCurTime() const {
    std::lock_guard lock(mutex_);
    return mapp_.timestamp;
}

std::string VLT_App::getAppVersion() const {
    std::lock_guard lock(mutex_);
    return veltra::reportedVersionText(mapp_.version);
}

VLT_Ver VLT_App::getVersion() {
    // Shares ownership of the run, so the version stays valid however long
    // the caller keeps it.
    return VLT_Ver(std::shared_ptr<veltra::Version>(shared_from_this(), &mapp_.version));
}

VLT_Ver VLT_App::versionSnapshot() const {
    std::lock_guard lock(mutex_);
    return VLT_Ver(std::make_shared<veltra::Version>(mapp_.version));
}

VLT_App::Dictionary VLT_App::getProps() const {
    std::lock_guard lock(mutex_);
    return mapp_.props;
}

std::vector<VLT_Action> VLT_App::getActs() const {
    std::lock_guard lock(mutex_);
    return VLT_Action::snapshots(mapp_.acts);
}

std::shared_ptr<VLT_VideoPlay> VLT_App::createVideoPlay() {
    return std::make_shared<VLT_VideoPlay>(getId(), getRunId(), versionSnapshot());
}

std::shared_ptr<VLT_MusicPlay> VLT_App::createMusicPlay() {
    return std::make_shared<VLT_MusicPlay>(getId(), getRunId(), versionSnapshot());
}

std::shared_ptr<VLT_Event> VLT_App::createEventwithEnum(int32_t eventCode) {
    return std::make_shared<VLT_Event>(getId(), getRunId(), versionSnapshot(), eventCode);
}

std::shared_ptr<VLT_Event> VLT_App::createEventwithStr(Text eventName) {
    return std::make_shared<VLT_Event>(getId(), getRunId(), versionSnapshot(), eventName);
}

std::shared_ptr<VLT_Widget> VLT_App::createWidget(Text widgetId) {
    return std::make_shared<VLT_Widget>(getId(), getRunId(), versionSnapshot(), widgetId);
}
