// demo-service: the stand-in for the service's hosts on loopback.
//   demo-service [--port N] [--data DIR] [--log FILE] [--media DIR] [--pictures DIR] [--fail WHAT]...
//                [--p2p websocket|rtmfp|websocket,rtmfp] [--rtmfp-server HOST:PORT]
//                [--hold-scheduler SECONDS] [--clock YYYY-MM-DDTHH:MM:SSZ]
// The first line of output is "listening on 127.0.0.1:PORT", the port bound;
// --port 0 (the default) picks a free port. It binds loopback only. Each
// request is then logged as one JSON line. A value it cannot use (a port
// that is not wholly a number from 0 to 65535, say) ends it with exit 2 and
// a line that names the option and the value.
// --media names the CDN media folder (made by testdata/engine/make_media.py;
// by default the one the build generates, <build>/media). Without it the CDN
// paths are left out. --pictures names the folder served under /pictures/
// (made by testdata/demo-service/make_pictures.py; by default the one the
// build generates, <build>/demo-pictures). --fail scheduler|checksum|playlist|segments makes that
// part of the CDN answer 503 from the start (also "/demo/control?WHAT=fail").
// --hold-scheduler sends every scheduler answer that many seconds late (0 to
// 30; also "/demo/control?schedulerHold=SECONDS").
// Any request with "demo_fail=NAME" gets that failed answer (FailOnCommand.h).
// --clock sets the service's clock to that instant (UTC) as it starts; it
// runs on from there (DemoClock.h says what reads it). It takes instants
// from 1970-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
// --p2p names the P2P protocols the selector offers (websocket by default);
// --rtmfp-server the RTMFP rendezvous it names, a loopback address (by
// default 127.0.0.1:1935). The service is the websocket tracker and the
// RTMFP gather server itself. The chat rooms come with it: the chat TCP
// server on a port of its own (named by the history answers) and the
// support websocket on the HTTP port.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "apps/demo-service/CdnHandler.h"
#include "apps/demo-service/ChatHistoryHandler.h"
#include "apps/demo-service/ChatRooms.h"
#include "apps/demo-service/ChatTcpServer.h"
#include "apps/demo-service/CommentHandler.h"
#include "apps/demo-service/DemoClock.h"
#include "apps/demo-service/DemoService.h"
#include "apps/demo-service/DeviceInfoHandler.h"
#include "apps/demo-service/FailOnCommand.h"
#include "apps/demo-service/FixtureHandler.h"
#include "apps/demo-service/GatherHandler.h"
#include "apps/demo-service/LiveTextPageHandler.h"
#include "apps/demo-service/MatchScheduleHandler.h"
#include "apps/demo-service/NetworkDiagnosticsHandler.h"
#include "apps/demo-service/PictureHandler.h"
#include "apps/demo-service/RankPageHandler.h"
#include "apps/demo-service/RequestLog.h"
#include "apps/demo-service/RoomWebSocketServer.h"
#include "apps/demo-service/SelectorHandler.h"
#include "apps/demo-service/ServerTimeHandler.h"
#include "apps/demo-service/StreamInfoHandler.h"
#include "apps/demo-service/SupportVoteHandler.h"
#include "apps/demo-service/TrackerHandler.h"
#include "apps/demo-service/UserHandler.h"
#include "platform/foundation/Numbers.h"

namespace {

struct Options {
    const std::string address = "127.0.0.1";
    uint16_t port = 0;
    std::string dataDir = WN_DEFAULT_DATA_DIR;
    std::string logFile;
    std::string mediaDir = WN_DEFAULT_MEDIA_DIR;
    bool mediaGiven = false;
    std::string picturesDir = WN_DEFAULT_PICTURES_DIR;
    std::vector<demo::CdnFailures::Target> failing;
    double schedulerHold = 0;
    demo::P2pOffer p2p;
    std::optional<foundation::Date> clock;
};

// One option and its value into options; what is wrong with them when they
// are refused.
std::optional<std::string> take(const std::string& name, const std::string& value, Options& options) {
    if (name == "--port") {
        const auto port = foundation::portFromText(value);
        if (!port) return "--port takes a number from 0 to 65535, not \"" + value + "\"";
        options.port = *port;
    } else if (name == "--data")
        options.dataDir = value;
    else if (name == "--log")
        options.logFile = value;
    else if (name == "--pictures")
        options.picturesDir = value;
    else if (name == "--media") {
        options.mediaDir = value;
        options.mediaGiven = true;
    } else if (name == "--fail") {
        const auto target = demo::CdnFailures::targetNamed(value);
        if (!target) return "--fail takes scheduler, checksum, playlist or segments, not \"" + value + "\"";
        options.failing.push_back(*target);
    } else if (name == "--hold-scheduler") {
        char* end = nullptr;
        options.schedulerHold = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' ||
            !(options.schedulerHold >= 0 && options.schedulerHold <= demo::CdnHandler::kMaxSchedulerHoldSeconds))
            return "--hold-scheduler takes seconds from 0 to 30, not \"" + value + "\"";
    } else if (name == "--p2p") {
        if (!options.p2p.setProtocols(value)) return "--p2p takes websocket, rtmfp or both, not \"" + value + "\"";
    } else if (name == "--rtmfp-server") {
        if (!options.p2p.setRtmfpServer(value))
            return "--rtmfp-server takes a loopback address and a port from 1 to 65535, not \"" + value + "\"";
    } else if (name == "--clock") {
        options.clock = demo::DemoClock::parseInstant(value);
        if (!options.clock) return "--clock takes a UTC time as YYYY-MM-DDTHH:MM:SSZ, not \"" + value + "\"";
        if (!demo::DemoClock::serves(*options.clock))
            return std::string("--clock takes an instant from ") + demo::DemoClock::kServedInstants + ", not \"" +
                   value + "\"";
    } else
        return "unknown option \"" + name + "\"";
    return std::nullopt;
}

// What is wrong with the command line, or nothing when options holds it all.
std::optional<std::string> parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return name + " needs a value";
        if (auto problem = take(name, argv[i + 1], options)) return problem;
    }
    return std::nullopt;
}

// The CDN side needs generated media; a default folder that was never made
// only leaves the CDN out, a folder named on the command line must be there.
void addCdn(demo::DemoService& service, const Options& options, const demo::DemoClock& clock) {
    if (!options.mediaGiven && !std::filesystem::exists(std::filesystem::path(options.mediaDir) / "media.json")) {
        std::cerr << "demo-service: no CDN media in " << options.mediaDir << ", CDN paths left out" << std::endl;
        return;
    }
    auto media = std::make_shared<const demo::CdnMedia>(options.mediaDir);
    auto cdn = std::make_unique<demo::CdnHandler>(media, service.port(), [&clock] { return clock.nowMs(); });
    for (auto target : options.failing) cdn->failures().set(target, demo::CdnFailures::Mode::Fail);
    cdn->setSchedulerHold(options.schedulerHold);
    std::cerr << "demo-service: CDN media from " << options.mediaDir << std::endl;
    service.addHandler(std::move(cdn));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto problem = parse(argc, argv, options)) {
        std::cerr << "demo-service: " << *problem << std::endl;
        std::cerr << "usage: demo-service [--port N] [--data DIR] [--log FILE] [--media DIR] [--pictures DIR]"
                     " [--fail scheduler|checksum|playlist|segments]..."
                     " [--p2p websocket|rtmfp|websocket,rtmfp] [--rtmfp-server LOOPBACK-HOST:PORT]"
                     " [--hold-scheduler SECONDS] [--clock YYYY-MM-DDTHH:MM:SSZ]"
                  << std::endl;
        return 2;
    }
    try {
        const demo::DemoClock clock = options.clock ? demo::DemoClock(*options.clock) : demo::DemoClock();
        demo::RequestLog log(options.logFile);
        // The rooms outlive the service's loop, whose sessions leave them as they go.
        demo::ChatRooms chatRooms(options.dataDir);
        demo::RoomWebSocketServer roomSockets(chatRooms);
        demo::DemoService service(options.address, options.port, log);
        demo::ChatTcpServer chatServer(service.context(), options.address, 0, chatRooms);
        service.setUpgradeHandler(&roomSockets);
        service.addHandler(std::make_unique<demo::FailOnCommand>());
        service.addHandler(std::make_unique<demo::DeviceInfoHandler>());
        service.addHandler(std::make_unique<demo::ServerTimeHandler>(clock));
        auto fixtures = std::make_unique<demo::FixtureHandler>(options.dataDir);
        size_t routes = fixtures->routeCount();
        service.addHandler(std::move(fixtures));
        service.addHandler(std::make_unique<demo::StreamInfoHandler>(options.dataDir, clock));
        service.addHandler(std::make_unique<demo::SelectorHandler>(service.port(), options.p2p));
        service.addHandler(std::make_unique<demo::TrackerHandler>());
        service.addHandler(std::make_unique<demo::GatherHandler>());
        service.addHandler(std::make_unique<demo::MatchScheduleHandler>(options.dataDir, clock));
        service.addHandler(std::make_unique<demo::SupportVoteHandler>(options.dataDir));
        service.addHandler(std::make_unique<demo::LiveTextPageHandler>());
        service.addHandler(std::make_unique<demo::RankPageHandler>());
        service.addHandler(std::make_unique<demo::UserHandler>(options.dataDir));
        service.addHandler(std::make_unique<demo::CommentHandler>(options.dataDir));
        service.addHandler(std::make_unique<demo::NetworkDiagnosticsHandler>());
        service.addHandler(std::make_unique<demo::PictureHandler>(options.picturesDir));
        service.addHandler(std::make_unique<demo::ChatHistoryHandler>(chatRooms, chatServer.port()));
        addCdn(service, options, clock);
        std::cout << "listening on " << options.address << ":" << service.port() << std::endl;
        std::cerr << "demo-service: " << routes << " fixture routes from " << options.dataDir << std::endl;
        std::cerr << "demo-service: chat server on " << options.address << ":" << chatServer.port() << std::endl;
        chatServer.start();
        service.run();
        std::cerr << "demo-service: stopped" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "demo-service: " << error.what() << std::endl;
        return 1;
    }
}
