#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMCloudService.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"
#include "engine/platform/RvnService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Application.h"
#include "tests/player/MediaPlayerTestSupport.h"
#include "tests/player/PlayerTestSupport.h"
#include "tests/support/FreePort.h"

namespace {

namespace fs = std::filesystem;
using Context = QMMediaPlayerInfrastructureContext;

// A loopback listener that takes connections into its backlog and never
// answers them.
class SilentListener {
public:
    explicit SilentListener(int port) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening_ =
            ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(socket_, 8) == 0;
    }
    ~SilentListener() { ::close(socket_); }
    bool listening() const { return listening_; }

private:
    int socket_ = -1;
    bool listening_ = false;
};

// The HTTP status curl got from the local port, "000" when nothing answered.
std::string curlStatus(int port, const std::string& path) {
    std::string status;
    testsupport::runCommand(
        "curl -s -o /dev/null -w '%{http_code}' --max-time 5 http://127.0.0.1:" + std::to_string(port) + path, &status);
    return status;
}

TEST(QMCloudServiceStartTextTest, StartTextHasTheEngineNamesAndValues) {
    QMMediaPlayerConfiguration configuration;
    EXPECT_EQ(configuration.designatedLocalHLSServerPort, "6990");
    EXPECT_EQ(configuration.logMessageFileDirectoryPath,
              (foundation::Sandbox::temporaryDirectory() / "QMMediaPlayerLogs").string() + "/");
    configuration.designatedLocalHLSServerPort = "6991";
    configuration.appIdentifier = "3015";
    const std::string caches = foundation::Sandbox::cachesDirectory().string();
    EXPECT_EQ(QMCloudService::startParameters(configuration),
              "port=6991&app_id=3015&auto_active=1&data_dir=" + caches + "&log_type=4&log_file=" +
                  configuration.logMessageFileDirectoryPath + "rvn-service.log&app_version=1.0.0");
}

TEST(QMCloudServiceStartTextTest, PortMappingAndTheShareAddressAreNamedOnlyWhenSet) {
    QMMediaPlayerConfiguration configuration;
    EXPECT_EQ(QMCloudService::startParameters(configuration).find("upnp"), std::string::npos);
    EXPECT_EQ(QMCloudService::startParameters(configuration).find("share_address"), std::string::npos);
    configuration.portMappingEnabled = true;
    configuration.shareServerAddress = "0.0.0.0";
    const std::string text = QMCloudService::startParameters(configuration);
    EXPECT_EQ(text.substr(text.size() - 29), "&upnp=1&share_address=0.0.0.0") << text;
}

class CloudServiceTest : public playertest::RegisteredKitTest {};

TEST_F(CloudServiceTest, RegistrationStartsAnEngineThatCurlCanReach) {
    ASSERT_TRUE(Context::isCloudServiceReady());
    EXPECT_GT(Context::rvnVersionNumber(), 0);
    const int port = Context::cloudServicePort();
    ASSERT_GT(port, 0);
    EXPECT_NE(curlStatus(port, "/state/ok"), "000") << "the engine's local server answers";
    EXPECT_TRUE(fs::exists(fs::path(configuration->logMessageFileDirectoryPath) / "rvn-service.log"));

    // A second registration keeps the running engine.
    Context::registerApplicationWithConfiguration(applicationConfiguration());
    EXPECT_EQ(Context::cloudServicePort(), port);

    Context::shutdown();
    EXPECT_FALSE(Context::isCloudServiceReady());
    EXPECT_EQ(curlStatus(port, "/state/ok"), "000") << "nothing listens any more";
}

TEST_F(CloudServiceTest, PlayUrlExchangeAnswersWithTheEnginesLocalUrl) {
    auto service = Context::cloudService();
    const std::string scheduling = "http://127.0.0.1:1/cdn/gslb/vod/demo?a=1&b=2";
    std::optional<net::Error> error;
    std::string url;
    service->syncStreamURLWithSchedulingURL(scheduling, [&](const net::Error& e, const std::string& u) {
        error = e;
        url = u;
    });
    ASSERT_TRUE(error) << "the engine answers JSON";
    EXPECT_EQ(error->domain, QMCloudService::kErrorDomain);
    EXPECT_EQ(service->currentSchedulingURL(), scheduling);
    ASSERT_TRUE(service->stopUrl());
    EXPECT_EQ(
        service->stopUrl()->rfind("http://127.0.0.1:" + std::to_string(Context::cloudServicePort()) + "/play/stop?", 0),
        0u);
    EXPECT_EQ(service->currentPlayURL(), url);
    EXPECT_NE(Context::stateUrl().find("/state/play?"), std::string::npos);
    EXPECT_EQ(Context::stateUrl().substr(Context::stateUrl().size() - 7), "&gslb=1");
}

TEST_F(CloudServiceTest, StopWithoutAStreamSendsNothing) {
    auto service = Context::cloudService();
    EXPECT_FALSE(service->stopUrl());
    EXPECT_TRUE(service->stopSchedulingURL());
}

TEST_F(CloudServiceTest, StopOfAnEngineThatNeverAnswersGivesUpSoon) {
    auto service = Context::cloudService();
    const int port = Context::cloudServicePort();
    service->streamURLWithSchedulingURL("http://127.0.0.1:1/cdn/gslb/vod/demo");
    service->invalidate();
    SilentListener silent(port);
    ASSERT_TRUE(silent.listening());
    service->setStopTimeoutForTesting(0.5);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(service->stopSchedulingURL());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(service->stopUrl()) << "kept for a later try";
    const std::string text = playertest::dailyLogText(configuration->logMessageFileDirectoryPath);
    EXPECT_NE(text.find("RVN service stop url"), std::string::npos) << text;
}

// The application ends while a player's ask waits for the engine, which
// waits for a scheduler that never answers, and another player's ask is
// queued behind it: the shutdown cancels both rather than wait for them.
// An exit takes tens of milliseconds (scripts/bench-exit, figures in
// docs/benchmarks.md); the bound is what a loaded machine under the thread
// sanitizer holds with room to spare, and stays below the 5 s the engine
// waits for a scheduler, which an exit that waited for the play would take.
TEST_F(CloudServiceTest, ShutdownCancelsThePlayersAsksOfTheEngine) {
    constexpr double kExitBoundSeconds = 3;
    uint16_t port = 0;
    const int scheduler = testsupport::listenOnLoopback(port);  // never accepts
    ASSERT_GE(scheduler, 0);
    const std::string gslb = "http://127.0.0.1:" + std::to_string(port) + "/cdn/gslb/vod/demo?quality=";
    auto waiting = QMMediaPlayer::create(QMZentoRVNStreamProviderImplementation::provider());
    auto queued = QMMediaPlayer::create(QMZentoRVNStreamProviderImplementation::provider());
    waiting->prepareToStream(playertest::vodItem(gslb + "800"), 0, "u1");
    pollfd pending{scheduler, POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, 30000), 1) << "the engine asked the scheduler";
    queued->prepareToStream(playertest::vodItem(gslb + "1000", "v2"), 0, "u1");

    const auto start = std::chrono::steady_clock::now();
    Context::shutdown();
    QMMediaPlayerEngineAskQueue().sync([] {});
    const std::chrono::duration<double> exit = std::chrono::steady_clock::now() - start;
    EXPECT_LT(exit.count(), kExitBoundSeconds);
    const auto asked = Context::cloudService()->currentSchedulingURL();
    ASSERT_TRUE(asked);
    EXPECT_NE(asked->find("quality=800"), std::string::npos) << "the queued ask never reached the engine: " << *asked;
    ::close(scheduler);
}

TEST_F(CloudServiceTest, ActivationPrunesOnlyOldDailyLogsOfTheKitsFolder) {
    const fs::path folder = configuration->logMessageFileDirectoryPath;
    foundation::Clock::useVirtual();
    auto day = [](double offset) {
        return "player-daily-" + QMMediaPlayerLogFileDate(foundation::Date::now().addingTimeInterval(offset * 86400));
    };
    const std::string yesterday = day(-1), today = day(0);
    for (const std::string& name :
         std::vector<std::string>{day(-2) + ".log", day(-30) + " 3.log", yesterday + " 1.log", today + ".log",
                                  "rvn-service.log.1", "rvn-service.log.bak", "notes.txt"})
        testsupport::writeFile(folder / name, "x");
    fs::create_directory(folder / "backups");
    auto activate = [] {
        foundation::NotificationCenter::defaultCenter().post(ui::kUIApplicationDidBecomeActiveNotification);
        foundation::DispatchQueue::drainForTesting();
    };
    activate();
    for (const std::string& name :
         std::vector<std::string>{yesterday + " 1.log", today + ".log", "rvn-service.log.1", "rvn-service.log.bak",
                                  "notes.txt", "backups", "rvn-service.log"})
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / (day(-2) + ".log")));
    EXPECT_FALSE(fs::exists(folder / (day(-30) + " 3.log")));
    EXPECT_NE(playertest::dailyLogText(folder.string()).find("Application did become active"), std::string::npos);

    // A day later yesterday's file has aged out; today's is now yesterday's.
    foundation::Clock::advanceVirtual(std::chrono::hours(24));
    activate();
    EXPECT_FALSE(fs::exists(folder / (yesterday + " 1.log")));
    EXPECT_TRUE(fs::exists(folder / (today + ".log")));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    foundation::Clock::useReal();
}

}  // namespace
