// The player kit's exit with a play in flight: the kit is registered (which
// starts the engine), a player asks for a stream whose scheduler never
// answers, and once the engine waits on that scheduler the kit is shut down
// as the application does at termination. Prints when the shutdown began on
// the monotonic clock ("shutdown_ns ..."), for the caller to time the whole
// process's end, and how long the kit took until the engine ask queue was
// free again ("kit_exit_ms 12.3").
// Usage: exit_bench   (WN_HOME should name a scratch folder)
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/FreePort.h"

namespace {

using Context = QMMediaPlayerInfrastructureContext;

std::shared_ptr<QMMediaPlayerConfiguration> configuration(const std::filesystem::path& logs) {
    auto settings = std::make_shared<QMMediaPlayerConfiguration>();
    settings->appIdentifier = "3015";
    settings->designatedLocalHLSServerPort = "0";
    settings->loggingOption = 2;
    settings->logMessageFileDirectoryPath = logs.string() + "/";
    return settings;
}

}  // namespace

int main() {
    const std::filesystem::path logs = foundation::Sandbox::temporaryDirectory() / "exit-bench-logs";
    std::filesystem::create_directories(logs);
    uint16_t port = 0;
    const int scheduler = testsupport::listenOnLoopback(port);  // never accepts
    if (scheduler < 0) return 1;
    Context::registerApplicationWithConfiguration(configuration(logs));
    auto item = std::make_shared<QMMediaPlayerItem>("v1", QMMediaStreamTypeVOD, "mp4_800");
    item->setPreferredSchedulingStreamURL("http://127.0.0.1:" + std::to_string(port) + "/cdn/gslb/vod/demo?q=1");
    auto player = QMMediaPlayer::create(QMZentoRVNStreamProviderImplementation::provider());
    player->prepareToStream(item, 0, "u1");
    pollfd asked{scheduler, POLLIN, 0};
    if (::poll(&asked, 1, 30000) != 1) {
        std::fprintf(stderr, "the engine never asked the scheduler\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    Context::shutdown();
    QMMediaPlayerEngineAskQueue().sync([] {});
    const std::chrono::duration<double, std::milli> exit = std::chrono::steady_clock::now() - start;
    std::printf("shutdown_ns %lld\nkit_exit_ms %.1f\n",
                static_cast<long long>(std::chrono::nanoseconds(start.time_since_epoch()).count()), exit.count());
    std::fflush(stdout);
    ::close(scheduler);
    return 0;
}
