#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/demo-service/CdnFailures.h"
#include "apps/demo-service/CdnMedia.h"
#include "apps/demo-service/CdnPacing.h"
#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The CDN side of the stand-in service: the scheduler answers that send the
// engine to a playlist, the engine playlists, the checksum XML and the media
// segments (with byte ranges), for one recorded video and one live stream,
// plus a control path that makes parts of it fail and moves the live clock.
//
//   /cdn/gslb/vod/<video>, /cdn/gslb/live/<stream>   scheduler answers (JSON);
//       "demo_ercode=<n>" in the query puts that code in a good answer
//   /cdn/<node>/vod/<video>/video.m3u8                engine playlist
//   /cdn/<node>/vod/<video>/video.xml                 checksum XML of video.ts
//   /cdn/<node>/vod/<video>/video.ts, segN.ts         media (Range supported)
//   /cdn/<node>/live/<stream>/live.m3u8, <id>.ts      live playlist and media
//   /demo/control?scheduler=fail&count=3&advance=10   failures, live clock
//   /demo/control?schedulerHold=3                     scheduler answers 3 s late
//   /demo/slow?rate=20000&count=5                     paced media (CdnPacing)
// Control switches: scheduler, checksum, playlist, segments = ok, fail (503),
// missing (404), invalid (200 with a wrong body) or hang (no answer), for the
// next count requests or until switched again; advance moves the live clock
// by that many seconds (refused where it would leave the instants the
// service serves, DemoClock::serves); schedulerHold (0 to 30 seconds) holds every good
// scheduler answer back that long, as a slow scheduler would.
// <node> is "n1" or "n2": two CDN nodes that both point back at this service.
// A live play URL must also carry "stream_id=<stream>" so that the engine
// treats it as live.
class CdnHandler : public HttpHandler {
public:
    using WallClockMs = std::function<int64_t()>;  // Unix time in milliseconds
    static const std::vector<std::string> kNodes;

    // port: where this service listens, for the URLs it hands out.
    CdnHandler(std::shared_ptr<const CdnMedia> media, uint16_t port, WallClockMs clock = systemClockMs);

    std::optional<DemoResponse> handle(const DemoRequest& request) override;
    CdnFailures& failures() { return failures_; }
    // Seconds every good scheduler answer is held back.
    void setSchedulerHold(double seconds) { schedulerHoldSeconds_ = seconds; }
    static constexpr double kMaxSchedulerHoldSeconds = 30;

    static int64_t systemClockMs();

private:
    std::optional<DemoResponse> route(const DemoRequest& request, const std::vector<std::string>& parts);
    DemoResponse scheduler(const std::string& kind, const std::string& name, long ercode = 0);
    std::optional<DemoResponse> videoFile(const DemoRequest& request, const std::string& file);
    std::optional<DemoResponse> liveFile(const DemoRequest& request, const std::string& node, const std::string& file);
    DemoResponse control(const DemoRequest& request);
    // The live clock's step for an "advance" value (seconds), or what is
    // wrong with it.
    std::optional<std::string> readAdvance(const std::string& value, int64_t& advanceMs) const;
    // The switches and the live clock as the control path answers them.
    DemoResponse controlState() const;
    std::optional<DemoResponse> failure(CdnFailures::Target target);
    // A media reply as the pace set on command sends it.
    DemoResponse paced(DemoResponse reply);

    std::string nodeFolder(const std::string& node, const std::string& kind, const std::string& name) const;
    int64_t liveNowMs() const;

    std::shared_ptr<const CdnMedia> media_;
    std::string origin_;  // "http://127.0.0.1:PORT"
    WallClockMs clock_;
    int64_t liveClockOffsetMs_ = 0;
    double schedulerHoldSeconds_ = 0;
    int64_t startedMs_ = 0;
    CdnFailures failures_;
    CdnPacing pacing_;
};

}  // namespace demo
