#include "veltra_tracker_ios/src/Config.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/foundation/ThreadName.h"
#include "platform/log/Log.h"
#include "veltra_tracker_ios/src/ConUtil.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"

namespace veltra {
namespace {

// Read without a lock on the send queues and the facade's thread.
std::atomic<int32_t> configExt{Config::kStartExt};
std::atomic<int32_t> configInterval{Config::kStartInterval};

// Never destroyed: the configuration thread and the queries may still run
// while the process ends.
struct State {
    // Guards the imei and the comparison and update of the last reply, so
    // that overlapping queries take their values one after the other.
    std::mutex replyMutex;
    std::string imei;
    std::string lastConfigReply;
    // The scheduling thread and what wakes it to stop.
    std::mutex threadMutex;
    std::condition_variable stopSignal;
    bool stopRequested = false;
    std::thread thread;
};

State& state() {
    static State* const shared = new State();
    return *shared;
}

int32_t clampToInt32(double value) {
    if (!(value > INT32_MIN)) return value != value ? 0 : INT32_MIN;
    return value < INT32_MAX ? int32_t(value) : INT32_MAX;
}

// A JSON number or a numeric text as an integer; anything else reads as 0.
int32_t readInteger(const nlohmann::json* value) {
    if (!value) return 0;
    if (value->is_number()) return clampToInt32(value->get<double>());
    if (value->is_string()) return clampToInt32(std::strtod(value->get_ref<const std::string&>().c_str(), nullptr));
    return 0;
}

const nlohmann::json* member(const nlohmann::json* object, const char* key) {
    if (!object || !object->is_object()) return nullptr;
    auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

bool isUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = lead < 0x80             ? 0
                       : (lead & 0xE0) == 0xC0 ? 1
                       : (lead & 0xF0) == 0xE0 ? 2
                       : (lead & 0xF8) == 0xF0 ? 3
                                               : 4;
        if (extra == 4 || text.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

void runSchedule() {
    foundation::nameCurrentThread("tracker-config");
    std::unique_lock lock(state().threadMutex);
    while (!state().stopRequested) {
        auto sleep = std::chrono::minutes(Config::getInterval());
        if (state().stopSignal.wait_for(lock, sleep, [] { return state().stopRequested; })) break;
        lock.unlock();
        Config::getInfo();
        lock.lock();
    }
}

}  // namespace

int32_t Config::getExt() { return configExt.load(); }

int32_t Config::getInterval() { return configInterval.load(); }

void Config::setImei(const std::string& imei) {
    std::lock_guard lock(state().replyMutex);
    state().imei = imei;
}

void Config::getInfo() {
    std::string imei;
    {
        std::lock_guard lock(state().replyMutex);
        imei = state().imei;
    }
    std::string url = TrackerSettings::current().configBaseUrl + kQueryPath;
    std::optional<std::string> data = ConUtil::URLReq(url, "imei=" + imei);
    if (!data || !isUtf8(*data)) return;
    applyReply(*data);
}

void Config::applyReply(const std::string& text) {
    std::lock_guard lock(state().replyMutex);
    if (text == state().lastConfigReply) return;
    state().lastConfigReply = text;
    nlohmann::json reply = nlohmann::json::parse(text, nullptr, false);
    if (reply.is_discarded() || reply.is_null()) {
        WN_LOG_INFO("parse cofig info error!");
        return;
    }
    const nlohmann::json* res = member(&reply, "res");
    if (!res || !res->is_object()) {
        WN_LOG_INFO("get dic res value error!");
        return;
    }
    const nlohmann::json* value = member(res, "value");
    int32_t interval = readInteger(member(member(value, "sync"), "interval"));
    WN_LOG_INFO("Config::getInfo interval:%d", interval);
    // A zero or negative interval would make the thread query without pause.
    if (interval > 0) configInterval = interval;
    int32_t ext = readInteger(member(value, "ext"));
    WN_LOG_INFO("Config::getInfo ext:%d", ext);
    configExt = ext;
}

void Config::startThread() {
    std::lock_guard lock(state().threadMutex);
    if (state().thread.joinable()) return;
    state().stopRequested = false;
    try {
        state().thread = std::thread(runSchedule);
    } catch (const std::system_error& error) {
        WN_LOG_ERROR("config thread not started: %s", error.what());
    }
}

void Config::stopThread() {
    std::thread stopping;
    {
        std::lock_guard lock(state().threadMutex);
        if (!state().thread.joinable()) return;
        WN_LOG_INFO("config deinit");
        state().stopRequested = true;
        stopping = std::move(state().thread);
    }
    state().stopSignal.notify_all();
    stopping.join();
}

bool Config::isThreadRunning() {
    std::lock_guard lock(state().threadMutex);
    return state().thread.joinable();
}

void Config::resetForTesting() {
    stopThread();
    std::lock_guard lock(state().replyMutex);
    configExt = kStartExt;
    configInterval = kStartInterval;
    state().imei.clear();
    state().lastConfigReply.clear();
}

}  // namespace veltra
