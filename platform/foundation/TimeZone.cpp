#include "platform/foundation/TimeZone.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/foundation/ZoneInfo.h"

namespace foundation {
namespace {

const char* kZoneDirectory = "/usr/share/zoneinfo";

// Asia/Shanghai has kept +08:00 without daylight time since 1991; used when
// the machine has no zoneinfo files.
const std::map<std::string, int> kFallbackOffsets = {
    {"Asia/Shanghai", 8 * 3600}, {"Asia/Hong_Kong", 8 * 3600}, {"PRC", 8 * 3600}, {"Etc/UTC", 0}, {"Etc/GMT", 0}};

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    if (text.size() > 1 << 20) return std::nullopt;
    return text;
}

// Zone names are relative paths of letters, digits, "_", "-", "+" and "/";
// no "." so a name never leaves the zoneinfo folder.
bool isZoneName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.size() > 64) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+' || c == '/'))
            return false;
    }
    return true;
}

// "GMT", "UTC", "GMT+8", "GMT+08", "GMT+08:00", "GMT-0530" → seconds east.
std::optional<int> gmtOffset(const std::string& name) {
    std::string rest;
    if (name.rfind("GMT", 0) == 0 || name.rfind("UTC", 0) == 0)
        rest = name.substr(3);
    else
        return std::nullopt;
    if (rest.empty()) return 0;
    int sign = rest[0] == '+' ? 1 : rest[0] == '-' ? -1 : 0;
    if (sign == 0) return std::nullopt;
    std::string digits;
    for (size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == ':' && i == 3 && digits.size() == 2) continue;
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return std::nullopt;
        digits += rest[i];
    }
    int hours = 0, minutes = 0;
    if (digits.size() == 1 || digits.size() == 2)
        hours = std::stoi(digits);
    else if (digits.size() == 4) {
        hours = std::stoi(digits.substr(0, 2));
        minutes = std::stoi(digits.substr(2));
    } else if (digits.size() == 3) {
        hours = std::stoi(digits.substr(0, 1));
        minutes = std::stoi(digits.substr(1));
    } else {
        return std::nullopt;
    }
    if (hours > 18 || minutes > 59) return std::nullopt;
    return sign * (hours * 3600 + minutes * 60);
}

std::string gmtName(int seconds) {
    if (seconds == 0) return "GMT";
    char buffer[16];
    int magnitude = std::abs(seconds);
    std::snprintf(buffer, sizeof buffer, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60);
    return buffer;
}

// Never destroyed: the playback tracker's send threads outlive main and
// still stamp their log lines with the default zone while the process exits.
struct DefaultZone {
    std::mutex mutex;
    std::optional<TimeZone> override;
    std::optional<TimeZone> machine;
};

DefaultZone& defaultZoneState() {
    static auto* const state = new DefaultZone;
    return *state;
}

}  // namespace

TimeZone::TimeZone(std::string name, int fixedOffset, std::shared_ptr<const ZoneInfo> rules)
    : name_(std::move(name)), fixedOffset_(fixedOffset), rules_(std::move(rules)) {}

std::optional<TimeZone> TimeZone::named(const std::string& name) {
    if (auto offset = gmtOffset(name)) {
        return TimeZone(*offset == 0 ? "GMT" : gmtName(*offset), *offset, nullptr);
    }
    if (!isZoneName(name)) return std::nullopt;
    if (auto bytes = readSmallFile(std::string(kZoneDirectory) + "/" + name)) {
        if (auto info = ZoneInfo::parse(*bytes)) {
            return TimeZone(name, 0, std::make_shared<const ZoneInfo>(std::move(*info)));
        }
    }
    auto fallback = kFallbackOffsets.find(name);
    if (fallback != kFallbackOffsets.end()) return TimeZone(name, fallback->second, nullptr);
    return std::nullopt;
}

TimeZone TimeZone::forSecondsFromGMT(int seconds) { return TimeZone(gmtName(seconds), seconds, nullptr); }

TimeZone TimeZone::system() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string value = tz[0] == ':' ? tz + 1 : tz;
        if (auto zone = named(value)) return *zone;
        if (auto rule = ZoneInfo::fromPosixRule(value)) {
            return TimeZone(value, 0, std::make_shared<const ZoneInfo>(std::move(*rule)));
        }
    }
    std::error_code error;
    auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        std::string path = target.string();
        auto at = path.find("zoneinfo/");
        if (at != std::string::npos) {
            if (auto zone = named(path.substr(at + 9))) return *zone;
        }
    }
    if (auto bytes = readSmallFile("/etc/localtime")) {
        if (auto info = ZoneInfo::parse(*bytes)) {
            return TimeZone("localtime", 0, std::make_shared<const ZoneInfo>(std::move(*info)));
        }
    }
    return gmt();
}

TimeZone TimeZone::defaultZone() {
    DefaultZone& state = defaultZoneState();
    std::lock_guard lock(state.mutex);
    if (state.override) return *state.override;
    if (!state.machine) state.machine = system();
    return *state.machine;
}

void TimeZone::setDefaultZone(std::optional<TimeZone> zone) {
    DefaultZone& state = defaultZoneState();
    std::lock_guard lock(state.mutex);
    state.override = std::move(zone);
}

int TimeZone::secondsFromGMT(Date at) const {
    if (!rules_) return fixedOffset_;
    return rules_->offsetAt(static_cast<int64_t>(std::floor(at.secondsSince1970)));
}

}  // namespace foundation
