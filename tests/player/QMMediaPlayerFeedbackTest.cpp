// The playback feedback report: the network facts from the diagnostics host
// (captured without holding up the main loop), the recipients and the body
// filled from the bundle's template, and the logs a support mail may carry.
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDailyLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerFeedback.h"
#include "QMMediaPlayerKit/Classes/Core/QMNetworkCondition.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ServiceHosts.h"
#include "tests/player/PlayerTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

namespace fs = std::filesystem;
using nettest::LoopbackHttpServer;

// A diagnostics host whose answers the test sets per path; an answer can be
// held back until the test lets it go.
class FakeDiagnosticsHost {
public:
    FakeDiagnosticsHost() { net::ServiceHosts::shared().set(net::ServiceHost::NetworkDiagnostics, server.url("")); }

    void holdAnswers() { setHeld(true); }
    void releaseAnswers() { setHeld(false); }

    LoopbackHttpServer::Reply address{200, "text/javascript", "setRemoteIP_27173852(1.2.3.4)"};
    LoopbackHttpServer::Reply resolver{200, "text/javascript", "setLocalDNS_27173852(1.2.3.53)"};
    LoopbackHttpServer server{[this](const LoopbackHttpServer::Request& request) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        return request.target.rfind("/getRemoteIP.php", 0) == 0 ? address : resolver;
    }};

private:
    void setHeld(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        released_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

class FeedbackReportTest : public playertest::RegisteredKitTest {
protected:
    void SetUp() override {
        RegisteredKitTest::SetUp();
        foundation::RunLoop::main().resetForTesting();
    }
    void TearDown() override {
        host.releaseAnswers();
        foundation::RunLoop::main().resetForTesting();
        RegisteredKitTest::TearDown();
    }
    std::shared_ptr<const QMNetworkCondition> captureAndWait() {
        std::shared_ptr<const QMNetworkCondition> captured;
        QMNetworkCondition::capture([&](std::shared_ptr<const QMNetworkCondition> condition) { captured = condition; });
        EXPECT_TRUE(testsupport::runMainUntil([&] { return captured != nullptr; }, 10));
        return captured;
    }

    FakeDiagnosticsHost host;
};

TEST_F(FeedbackReportTest, CapturesAddressThenResolverWithTheFixedQueries) {
    auto condition = captureAndWait();
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->remoteIPInfo, "1.2.3.4");
    EXPECT_EQ(condition->localDNSInfo, "1.2.3.53");
    auto requests = host.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/getRemoteIP.php?c=setRemoteIP_27173852&r=14416320127289917");
    EXPECT_EQ(requests[1].target, "/getLocalDNS.php?c=setLocalDNS_27173852&k=27173852&r=14416320131548588");
    const std::string log = playertest::dailyLogText(logs.path());
    EXPECT_NE(log.find("captured device IP address info : setRemoteIP_27173852(1.2.3.4)"), std::string::npos) << log;
    EXPECT_NE(log.find("captured device DNS server address info : setLocalDNS_27173852(1.2.3.53)"), std::string::npos);
}

TEST_F(FeedbackReportTest, TheMainLoopRunsOnWhileTheFactsAreOutstanding) {
    host.holdAnswers();
    bool captured = false;
    QMNetworkCondition::capture([&](std::shared_ptr<const QMNetworkCondition>) { captured = true; });
    bool loopTurned = false;
    foundation::RunLoop::main().post([&] { loopTurned = true; });
    ASSERT_TRUE(testsupport::runMainUntil([&] { return loopTurned; }, 5));
    EXPECT_FALSE(captured) << "no answer has arrived yet";
    host.releaseAnswers();
    EXPECT_TRUE(testsupport::runMainUntil([&] { return captured; }, 10));
}

TEST_F(FeedbackReportTest, FailedOrOddAnswersLeaveTheFactUnknown) {
    host.address = {503, "text/plain", "busy"};
    host.resolver = {200, "text/javascript", "no call here"};
    auto condition = captureAndWait();
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->remoteIPInfo, "N/A");
    EXPECT_EQ(condition->localDNSInfo, "N/A");
    EXPECT_NE(playertest::dailyLogText(logs.path()).find("[WARN]"), std::string::npos);
    EXPECT_NE(playertest::dailyLogText(logs.path()).find("capture device IP failed with error"), std::string::npos);

    host.address.delay = 3;  // past the request's time-out
    host.address.status = 200;
    condition = captureAndWait();
    EXPECT_EQ(condition->remoteIPInfo, "N/A");
    EXPECT_EQ(condition->localDNSInfo, "N/A") << "the resolver is still asked after the address failed";
    EXPECT_EQ(host.server.requests().size(), 4u);
}

TEST(NetworkConditionTest, TheFactIsTheScriptCallsArgument) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"setRemoteIP_27173852(1.2.3.4)", "1.2.3.4"},
        {"f(1.2.3.4);", "1.2.3.4"},
        {"f()", ""},
        {"(open", "open"},
        {"a)b(c", "b"},
        {"no parentheses", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [body, fact] : cases) EXPECT_EQ(QMNetworkCondition::callbackArgument(body), fact) << body;
}

// A bundle of the test's own: Info.plist, the recipients and the template.
class FeedbackBundle {
public:
    FeedbackBundle() {
        testsupport::writeFile(dir / "Info.plist",
                               plist("<key>CFBundleName</key><string>澜途</string>"
                                     "<key>CFBundleIdentifier</key><string>com.korvanta.sport</string>"
                                     "<key>CFBundleShortVersionString</key><string>3.2.1</string>"));
    }
    static std::string plist(const std::string& dictionaryBody) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + dictionaryBody +
               "</dict></plist>";
    }
    void setTemplate(const std::string& text) { testsupport::writeFile(dir / "feedback_email_template.html", text); }
    void setRecipients(const std::string& text) { testsupport::writeFile(dir / "feedback_recipients.plist", text); }

    testsupport::TempDir dir;
    foundation::Bundle bundle{dir.path()};
};

std::shared_ptr<QMNetworkCondition> knownNetwork() {
    auto condition = std::make_shared<QMNetworkCondition>();
    condition->remoteIPInfo = "1.2.3.4";
    condition->localDNSInfo = "1.2.3.53";
    return condition;
}

TEST(FeedbackContentTest, EveryPlaceholderIsFilledAndSecretsAreMasked) {
    foundation::Device::Facts facts;
    facts.localizedModel = "iPad Air";
    facts.name = "测试的 iPad";
    facts.systemVersion = "9.3.5";
    foundation::Device::setCurrentForTesting(facts);
    FeedbackBundle files;
    files.setTemplate(
        "%%__device_model__%%|%%__app_name__%%|%%__app_version__%%|%%__device_name__%%|"
        "%%__ip_address__%%|%%__local_dns__%%|%%__system_version__%%|%%__system_name__%%|"
        "%%__scheduling_address__%%|%%__scheduling_info__%%|%%__rvn_service_code__%%|%%__ip_address__%%");
    QMMediaPlayerFeedback report("http://127.0.0.1/play2/live?liveid=9&token=secret-token&devicekey=dk-1",
                                 {{"CDN_info", "节点地区:北京 <br>"}, {"RVN_code", "8861"}}, knownNetwork(),
                                 files.bundle);
    EXPECT_EQ(report.feedbackEmailContent(),
              "iPad Air|澜途 : com.korvanta.sport|3.2.1|测试的 iPad|1.2.3.4|1.2.3.53|9.3.5|iOS|"
              "http://127.0.0.1/play2/live?liveid=9&token=***&devicekey=***|节点地区:北京 <br>|8861|1.2.3.4");

    const std::tuple<std::optional<std::string>, std::map<std::string, std::string>, std::string> unknowns[] = {
        {std::nullopt, {}, "N/A|N/A|N/A"},
        {"", {{"CDN_info", "x"}}, "|x|N/A"},
    };
    files.setTemplate("%%__scheduling_address__%%|%%__scheduling_info__%%|%%__rvn_service_code__%%");
    for (const auto& [address, info, expected] : unknowns)
        EXPECT_EQ(QMMediaPlayerFeedback(address, info, nullptr, files.bundle).feedbackEmailContent(), expected);
    EXPECT_EQ(QMMediaPlayerFeedback(std::nullopt, {}, nullptr, files.bundle).complaintEmailContent(), std::nullopt);
    foundation::Device::resetForTesting();
}

TEST(FeedbackContentTest, RecipientsAndMissingResources) {
    FeedbackBundle files;
    QMMediaPlayerFeedback report(std::nullopt, {}, nullptr, files.bundle);
    EXPECT_EQ(report.feedbackEmailContent(), std::nullopt) << "no template, no body";
    EXPECT_TRUE(report.mailRecipients().empty());

    files.setRecipients("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a@b</string></array></plist>");
    EXPECT_TRUE(report.mailRecipients().empty()) << "a list that is not a dictionary names nobody";
    files.setRecipients(FeedbackBundle::plist("<key>澜途体育反馈</key><string>feedback@korvanta.invalid</string>"));
    EXPECT_EQ(report.mailRecipients(), std::vector<std::string>{"澜途体育反馈<feedback@korvanta.invalid>"});
}

TEST(FeedbackAttachmentsTest, OnlyTheKitsLogsGoOutAndTheirSecretsAreMasked) {
    testsupport::TempDir logs;
    testsupport::writeFile(logs / "player-daily-2026-12-14.log", "GET /play2/live?liveid=1&token=tk-1&flag=x\nok\n");
    testsupport::writeFile(logs / "rvn-service.log",
                           "[t - INF] start devicekey=dk-9&port=6990\r\n"
                           "[t - INF] proxy http://127.0.0.1:3128/proxy?enc=base64&username=dXNlcg==&password=cHc=\r\n"
                           "[t - INF] upstream http://user:pw@127.0.0.1:3128/ {\"token\":\"tk-2\"}");
    for (const char* other : {"notes.txt", "player-daily-2026-12-14.log.bak", "rvn-service.log.1", "secrets.log"})
        testsupport::writeFile(logs / other, "token=kept-out");
    fs::create_symlink(logs / "secrets.log", logs / "player-daily-2026-12-13.log");
    fs::create_directory(logs / "player-daily-folder.log");

    auto attachments = QMMediaPlayerDailyLog::mailAttachments(logs.path().string());
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0].fileName, "player-daily-2026-12-14.log");
    EXPECT_EQ(attachments[0].text, "GET /play2/live?liveid=1&token=***&flag=x\nok\n");
    EXPECT_EQ(attachments[1].fileName, "rvn-service.log");
    EXPECT_EQ(attachments[1].text,
              "[t - INF] start devicekey=***&port=6990\r\n"
              "[t - INF] proxy http://127.0.0.1:3128/proxy?enc=base64&username=***&password=***\r\n"
              "[t - INF] upstream http://***@127.0.0.1:3128/ {\"token\":\"***\"}");
    EXPECT_TRUE(QMMediaPlayerDailyLog::mailAttachments((logs / "absent").string()).empty());
}

}  // namespace
