#include <gtest/gtest.h>

#include "NetworkService/API/WNConfigAPI.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ConfigServer.h"
#include "tests/app/RequestRecorder.h"
#include "tests/support/TestSupport.h"

namespace {

using Recorder = apptest::RequestRecorder;

class WNConfigAPITest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        QMMediaPlayerInfrastructureContext::registerApplicationWithConfiguration(
            std::make_shared<QMMediaPlayerConfiguration>());
    }
    void TearDown() override { apptest::resetAppState(); }

    // Runs one request against the body; returns the stored switch.
    std::string run(const std::string& body) {
        server.setBody(body);
        *recorder = Recorder{};
        api->start();
        EXPECT_EQ(foundation::UserDefaults::standard().stringForKey(kIsReleaseKey), "1");
        EXPECT_TRUE(testsupport::runMainUntil([&] { return recorder->successes + recorder->failures > 0; }));
        return foundation::UserDefaults::standard().stringForKey(kIsReleaseKey);
    }
    bool kitIsRelease() { return QMMediaPlayerInfrastructureContext::settings()->isRelease; }

    apptest::ConfigServer server{"{}"};
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<WNConfigAPI> api = WNRequest::createRequestWithDelegate<WNConfigAPI>(recorder);
};

TEST_F(WNConfigAPITest, AsksTheConfigurationInterface) {
    run(apptest::ConfigServer::configuration("1.0.0", "1"));
    auto sent = server.server().requests().at(0);
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/sms/app/v1/configs?caller=1014&version=1");
    ASSERT_EQ(api->responseModel().size(), 1u);
}

TEST_F(WNConfigAPITest, VersionAndReleaseTable) {
    using apptest::ConfigServer;
    struct Case {
        std::string version;
        std::string release;
        std::string stored;
        bool kitRelease;
    };
    // Each case runs after the one before it in the same process, as
    // repeated launches of the request would.
    const Case cases[] = {
        {"1.0.0", "0", "0", false},       // staging
        {"1.0.0", "1", "1", true},        // production again
        {"1.0.0", "", "", false},         // flag missing: empty text, staging
        {"1.0.0", "\"1\"", "1", true},    // flag as text
        {"1.0.0", "null", "", false},     // JSON null
        {"2.0.0", "1", "1", false},       // another version: the kit keeps its flag
        {"1.0.0", "\"07\"", "07", true},  // leading zeros, then a non-zero digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version + " / " + c.release);
        EXPECT_EQ(run(ConfigServer::configuration(c.version, c.release)), c.stored);
        EXPECT_EQ(recorder->successes, 1);
        EXPECT_EQ(kitIsRelease(), c.kitRelease);
    }
}

TEST_F(WNConfigAPITest, MissingConfigurationOrErrorKeepsProduction) {
    EXPECT_EQ(run(R"({"code":200,"data":{},"timestamp":1})"), "1");
    EXPECT_EQ(recorder->successes, 1);
    EXPECT_TRUE(api->responseModel().empty());

    EXPECT_EQ(run(R"({"code":500,"msg":"down"})"), "1");
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_TRUE(kitIsRelease());
}

}  // namespace
