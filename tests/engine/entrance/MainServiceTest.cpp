#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/common/GlobalConfigure.h"
#include "engine/core/common/Log.h"
#include "engine/core/storage/Pool.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/MainService.h"
#include "engine/logic/base/RequestScheduleGlobal.h"
#include "tests/engine/entrance/EntranceTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using core::common::Log;
using core::entrance::MainService;

// Quiet log, free port, no start-up file.
const std::string kQuiet = "log_type=0&port=0";

class MainServiceTest : public ::testing::Test {
protected:
    MainServiceTest() { service_->startupFile = (dir_ / "rvn.config").string(); }
    ~MainServiceTest() override { service_->Exit(); }

    std::string Get(const std::string& path) {
        return entrancetest::CurlStatusAndBody("'http://127.0.0.1:" + std::to_string(service_->GetPort()) + path + "'");
    }

    testsupport::TempDir dir_;
    std::unique_ptr<MainService> service_ = std::make_unique<MainService>();
};

TEST_F(MainServiceTest, StartsTheServerAndTheEngineThreadThenExitsCleanly) {
    ASSERT_TRUE(service_->Initialize(kQuiet + "&app_id=4000"));
    EXPECT_TRUE(MainService::SingletonsCreated());
    ASSERT_GT(service_->GetPort(), 0);
    EXPECT_EQ(service_->GetServer()->Address(), "127.0.0.1");
    EXPECT_NE(Log::Instance(), nullptr);
    EXPECT_NE(core::common::GlobalConfigure::Instance(), nullptr);
    EXPECT_NE(core::storage::Pool::Instance(), nullptr);
    EXPECT_NE(logic::base::RequestScheduleGlobal::Instance(), nullptr);
    EXPECT_EQ(core::supernode::Enviroment::Instance()->GetSettings().externalAppId, "4000");
    EXPECT_EQ(core::supernode::Enviroment::Instance()->HlsServerPort(), service_->GetPort());
    EXPECT_EQ(Get("/state/ok"), "OK 200\n");
    EXPECT_EQ(Get("/Play"), "404 - Page Not Found 404\n");

    const int port = service_->GetPort();
    EXPECT_TRUE(service_->Exit());
    EXPECT_EQ(service_->GetPort(), 0);
    EXPECT_FALSE(MainService::SingletonsCreated());
    EXPECT_EQ(Log::Instance(), nullptr);
    EXPECT_EQ(core::supernode::Enviroment::Instance(), nullptr);
    EXPECT_EQ(core::storage::Pool::Instance(), nullptr);
    std::string output;
    testsupport::runCommand(
        "curl -s --max-time 2 -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(port) + "/state/ok",
        &output);
    EXPECT_EQ(output, "000") << "nothing listens after Exit";
}

TEST_F(MainServiceTest, SecondInitializeIsRefused) {
    ASSERT_TRUE(service_->Initialize(kQuiet));
    const int port = service_->GetPort();
    EXPECT_FALSE(service_->Initialize(kQuiet));
    EXPECT_EQ(service_->GetPort(), port);
    EXPECT_EQ(Get("/state/ok"), "OK 200\n");
}

TEST_F(MainServiceTest, FailedStartReportsFailureAndStaysRefused) {
    EXPECT_FALSE(service_->Initialize(kQuiet + "&address=not-an-address"));
    EXPECT_EQ(service_->GetPort(), 0);
    EXPECT_TRUE(MainService::SingletonsCreated());
    EXPECT_FALSE(service_->Initialize(kQuiet));
    EXPECT_EQ(service_->GetPort(), 0);
}

// An embedder's text is checked as the daemon's: no port is bound for it.
TEST_F(MainServiceTest, APortThatIsNoPortStartsNothing) {
    EXPECT_FALSE(service_->Initialize("log_type=0&port=99999"));
    EXPECT_EQ(service_->GetPort(), 0);
    EXPECT_FALSE(service_->IsRunning());
}

TEST_F(MainServiceTest, BusyPortFallsBackToAnotherPort) {
    entrancetest::BusyPort busy;
    ASSERT_TRUE(service_->Initialize("log_type=0&port=" + std::to_string(busy.port())));
    EXPECT_GT(service_->GetPort(), 0);
    EXPECT_NE(service_->GetPort(), busy.port());
    EXPECT_EQ(Get("/state/ok"), "OK 200\n");
}

TEST_F(MainServiceTest, RestartAfterExitMakesTheServicesAgainAndKeepsTheModuleStartTime) {
    ASSERT_TRUE(service_->Initialize(kQuiet));
    const int64_t started = MainService::ModuleStartTime();
    EXPECT_GT(started, 0);
    service_->Exit();
    service_ = std::make_unique<MainService>();
    service_->startupFile = (dir_ / "rvn.config").string();
    ASSERT_TRUE(service_->Initialize(kQuiet));
    EXPECT_TRUE(MainService::SingletonsCreated());
    EXPECT_NE(Log::Instance(), nullptr);
    EXPECT_EQ(MainService::ModuleStartTime(), started);
    EXPECT_EQ(Get("/state/ok"), "OK 200\n");
}

TEST_F(MainServiceTest, LogSettingsFromStartupTextWinOverEnvironment) {
    struct Case {
        const char* environmentLevel;  // null: unset
        const char* text;
        uint32_t levelMask;
        uint32_t logType;
    };
    const Case cases[] = {
        {"255", "port=0&log_type=0&log_level=6", 6, 0},
        {"255", "port=0&log_type=0", 255, 0},
        {nullptr, "port=0&log_type=0", 254, 0},
        {nullptr, "port=0&log_type=abc&log_level=2", 2, 4},
    };
    for (const Case& c : cases) {
        if (c.environmentLevel)
            setenv("RVN_LOG_LEVEL", c.environmentLevel, 1);
        else
            unsetenv("RVN_LOG_LEVEL");
        MainService service;
        service.startupFile = (dir_ / "none").string();
        ASSERT_TRUE(service.Initialize(c.text)) << c.text;
        EXPECT_EQ(Log::Instance()->GetLevelMask(), c.levelMask) << c.text;
        EXPECT_EQ(Log::Instance()->GetLogType(), c.logType) << c.text;
        EXPECT_EQ(Log::Instance()->GetTagName(), "rvnlog");
        service.Exit();
    }
    unsetenv("RVN_LOG_LEVEL");
}

TEST_F(MainServiceTest, LogFileGetsEngineFormattedLines) {
    const std::string file = (dir_ / "rvn.log").string();
    ASSERT_TRUE(service_->Initialize("port=0&log_type=4&log_file=" + file));
    service_->Exit();
    const std::string log = testsupport::readFile(file);
    EXPECT_NE(log.find("core::entrance::MainService("), std::string::npos) << log;
    EXPECT_NE(log.find("]Initialize successfully, external app id("), std::string::npos) << log;
    EXPECT_NE(log.find("]Exiting....\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.rfind("[", 0), 0u) << "lines open with the time and level";
}

}  // namespace
