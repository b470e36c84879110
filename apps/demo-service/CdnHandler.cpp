#include "apps/demo-service/CdnHandler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "apps/demo-service/ByteRangeReply.h"
#include "apps/demo-service/DemoClock.h"
#include "apps/demo-service/LivePlaylist.h"

namespace demo {
namespace {

using json = nlohmann::json;
using Target = CdnFailures::Target;
using Mode = CdnFailures::Mode;

constexpr const char* kTsType = "video/MP2T";
constexpr const char* kPlaylistType = "application/vnd.apple.mpegurl";
constexpr const char* kXmlType = "text/xml";
constexpr int64_t kVodReloadSeconds = 7200;
constexpr int64_t kLiveReloadSeconds = 600;
// Furthest the live clock may be moved in one control request (a year).
constexpr double kMaxAdvanceSeconds = 365.0 * 86400;

DemoResponse text(int status, const std::string& body) { return DemoResponse{status, "text/plain", body, {}}; }

DemoResponse jsonReply(int status, const json& body) {
    return DemoResponse{status, "application/json; charset=utf-8", body.dump(), {}};
}

std::vector<std::string> pathParts(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// "123.ts" → 123; anything else → -1.
int64_t liveSegmentId(const std::string& file) {
    const std::string suffix = ".ts";
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    std::string digits = file.substr(0, file.size() - suffix.size());
    if (digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(digits);
}

// A body that is plainly not what the engine asked for.
DemoResponse invalidBody(Target target) {
    switch (target) {
        case Target::Scheduler: return DemoResponse{200, "application/json", "<html>not a scheduler answer", {}};
        case Target::Checksum: return DemoResponse{200, kXmlType, "<checksums chunkSize=", {}};
        case Target::Playlist: return DemoResponse{200, kPlaylistType, "not a playlist\r\n", {}};
        case Target::Segments: return DemoResponse{200, kTsType, "not a transport stream", {}};
    }
    return text(500, "");
}

}  // namespace

const std::vector<std::string> CdnHandler::kNodes{"n1", "n2"};

int64_t CdnHandler::systemClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

CdnHandler::CdnHandler(std::shared_ptr<const CdnMedia> media, uint16_t port, WallClockMs clock)
    // "localhost", not "127.0.0.1": the engine reads node URLs that begin with
    // "http://127.0.0.1" from its own key-data cache instead of fetching them.
    : media_(std::move(media)),
      origin_("http://localhost:" + std::to_string(port)),
      clock_(std::move(clock)),
      startedMs_(clock_()) {}

int64_t CdnHandler::liveNowMs() const { return clock_() + liveClockOffsetMs_; }

std::string CdnHandler::nodeFolder(const std::string& node, const std::string& kind, const std::string& name) const {
    return origin_ + "/cdn/" + node + "/" + kind + "/" + name + "/";
}

std::optional<DemoResponse> CdnHandler::handle(const DemoRequest& request) {
    std::vector<std::string> parts = pathParts(request.path);
    if (parts.empty()) return std::nullopt;
    if (parts[0] == "demo" && parts.size() == 2 && parts[1] == "control") return control(request);
    if (request.path == CdnPacing::kControlPath) return pacing_.control(request);
    if (parts[0] != "cdn") return std::nullopt;
    if (request.method != "GET" && request.method != "HEAD") return text(405, "GET or HEAD only\n");
    if (auto reply = route(request, parts)) return reply;
    return text(404, "no such CDN file: " + request.path + "\n");
}

std::optional<DemoResponse> CdnHandler::route(const DemoRequest& request, const std::vector<std::string>& parts) {
    if (parts.size() == 4 && parts[1] == "gslb" && (parts[2] == "vod" || parts[2] == "live")) {
        if (auto failed = failure(Target::Scheduler)) return failed;
        long ercode = 0;
        for (const auto& [key, value] : request.queryItems)
            if (key == "demo_ercode") ercode = std::strtol(value.c_str(), nullptr, 10);
        DemoResponse answer = scheduler(parts[2], parts[3], ercode);
        answer.delaySeconds = schedulerHoldSeconds_;
        return answer;
    }
    if (parts.size() != 5) return std::nullopt;
    bool knownNode = std::find(kNodes.begin(), kNodes.end(), parts[1]) != kNodes.end();
    if (!knownNode) return std::nullopt;
    if (parts[2] == "vod" && parts[3] == media_->video().name) return videoFile(request, parts[4]);
    if (parts[2] == "live" && parts[3] == media_->live().name) return liveFile(request, parts[1], parts[4]);
    return std::nullopt;
}

DemoResponse CdnHandler::scheduler(const std::string& kind, const std::string& name, long ercode) {
    const bool live = kind == "live";
    const std::string& known = live ? media_->live().name : media_->video().name;
    if (name != known) {
        // The scheduler's own error answer: no location, a positive code.
        return jsonReply(200, {{"ercode", 404}, {"errinfo", "no such " + kind + ": " + name}});
    }
    const std::string file = live ? "live.m3u8" : "video.m3u8";
    json nodes = json::array();
    for (const std::string& node : kNodes)
        nodes.push_back({{"name", "demo-" + node}, {"location", nodeFolder(node, kind, name) + file}});
    json answer = {{"ercode", ercode},
                   {"errinfo", "OK"},
                   {"forcegslb", live ? kLiveReloadSeconds : kVodReloadSeconds},
                   {"geo", "CN.1.1.1"},
                   {"desc", "demo service on loopback"},
                   {"remote", "127.0.0.1"},
                   {"location", nodes[0]["location"]},
                   {"nodelist", nodes}};
    if (live) {
        const int64_t segmentSeconds = media_->live().segmentMs / 1000;
        answer["curtime"] = liveNowMs() / 1000;
        answer["starttime"] = startedMs_ / 1000;
        // An engine plays this far behind curtime less the 10 s it sets its
        // clock ahead, and no earlier than 10 s after the window's first
        // segment: with a 20 s window, 10 s behind the live edge, so that
        // the swarm knows of a segment a while before a player asks for it.
        answer["livesftime"] = LivePlaylist::kWindowSegments * segmentSeconds;
    }
    return jsonReply(200, answer);
}

std::optional<DemoResponse> CdnHandler::videoFile(const DemoRequest& request, const std::string& file) {
    const CdnMedia::Video& video = media_->video();
    if (file == "video.m3u8") {
        if (auto failed = failure(Target::Playlist)) return failed;
        return DemoResponse{200, kPlaylistType, video.playlist, {}};
    }
    if (file == "video.xml") {
        if (auto failed = failure(Target::Checksum)) return failed;
        return DemoResponse{200, kXmlType, video.checksums, {}};
    }
    const std::string* bytes = file == "video.ts" ? &video.wholeFile : nullptr;
    if (const CdnMedia::Segment* segment = media_->videoSegment(file)) bytes = &segment->bytes;
    if (!bytes) return std::nullopt;
    if (auto failed = failure(Target::Segments)) return failed;
    return paced(ByteRangeReply::make(request, *bytes, kTsType));
}

DemoResponse CdnHandler::paced(DemoResponse reply) {
    pacing_.apply(reply);
    return reply;
}

std::optional<DemoResponse> CdnHandler::liveFile(const DemoRequest& request, const std::string& node,
                                                 const std::string& file) {
    const CdnMedia::LiveStream& live = media_->live();
    const int64_t now = liveNowMs();
    if (file == "live.m3u8") {
        if (auto failed = failure(Target::Playlist)) return failed;
        const std::string& other = node == kNodes[0] ? kNodes[1] : kNodes[0];
        return DemoResponse{
            200, kPlaylistType, LivePlaylist::write(*media_, now, nodeFolder(other, "live", live.name)), {}};
    }
    int64_t id = liveSegmentId(file);
    // Segments that have not been recorded yet do not exist.
    if (id < 0 || id > LivePlaylist::newestId(live, now)) return std::nullopt;
    if (auto failed = failure(Target::Segments)) return failed;
    return paced(ByteRangeReply::make(request, LivePlaylist::segmentFor(live, id).bytes, kTsType));
}

std::optional<DemoResponse> CdnHandler::failure(Target target) {
    switch (failures_.take(target)) {
        case Mode::Ok: return std::nullopt;
        case Mode::Fail: return text(503, CdnFailures::nameOf(target) + " failing on command\n");
        case Mode::Missing: return text(404, CdnFailures::nameOf(target) + " missing on command\n");
        case Mode::Invalid: return invalidBody(target);
        case Mode::Hang: {
            DemoResponse none;
            none.withheld = true;
            return none;
        }
    }
    return std::nullopt;
}

DemoResponse CdnHandler::control(const DemoRequest& request) {
    // Check every parameter before changing anything, so a bad request
    // leaves the switches as they were.
    int count = -1;
    if (auto value = request.queryValue("count")) {
        char* end = nullptr;
        long parsed = std::strtol(value->c_str(), &end, 10);
        if (value->empty() || *end != '\0' || parsed < 0 || parsed > 1000000)
            return jsonReply(400, {{"error", "count must be a whole number from 0 to 1000000"}});
        count = static_cast<int>(parsed);
    }
    int64_t advanceMs = 0;
    if (auto value = request.queryValue("advance")) {
        if (auto problem = readAdvance(*value, advanceMs)) return jsonReply(400, {{"error", *problem}});
    }
    std::optional<double> hold;
    if (auto value = request.queryValue("schedulerHold")) {
        char* end = nullptr;
        hold = std::strtod(value->c_str(), &end);
        if (value->empty() || *end != '\0' || !(*hold >= 0 && *hold <= kMaxSchedulerHoldSeconds))
            return jsonReply(400, {{"error", "schedulerHold must be a number of seconds from 0 to 30"}});
    }
    std::vector<std::pair<Target, Mode>> changes;
    for (const auto& [name, value] : request.queryItems) {
        if (name == "count" || name == "advance" || name == "schedulerHold") continue;
        auto target = CdnFailures::targetNamed(name);
        auto mode = CdnFailures::modeNamed(value);
        if (!target || !mode)
            return jsonReply(
                400, {{"error", "unknown switch " + name + "=" + value},
                      {"switches", "scheduler, checksum, playlist, segments = ok, fail, missing, invalid, hang"}});
        changes.emplace_back(*target, *mode);
    }
    for (const auto& [target, mode] : changes) failures_.set(target, mode, count);
    liveClockOffsetMs_ += advanceMs;
    if (hold) schedulerHoldSeconds_ = *hold;
    return controlState();
}

std::optional<std::string> CdnHandler::readAdvance(const std::string& value, int64_t& advanceMs) const {
    char* end = nullptr;
    const double advance = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(advance) || std::fabs(advance) > kMaxAdvanceSeconds)
        return "advance must be a number of seconds";
    advanceMs = std::llround(advance * 1000);
    if (!DemoClock::serves(liveNowMs() + advanceMs))
        return std::string("advance would move the live clock outside ") + DemoClock::kServedInstants;
    return std::nullopt;
}

DemoResponse CdnHandler::controlState() const {
    json state = json::object();
    for (Target target : CdnFailures::kTargets)
        state[CdnFailures::nameOf(target)] = {{"mode", CdnFailures::nameOf(failures_.current(target))},
                                              {"remaining", failures_.remaining(target)}};
    state["liveClockOffsetMs"] = liveClockOffsetMs_;
    state["schedulerHold"] = schedulerHoldSeconds_;
    state["liveNewestSegment"] = LivePlaylist::newestId(media_->live(), liveNowMs());
    return jsonReply(200, state);
}

}  // namespace demo
