// Failures of the player object on the player page: the network check that
// decides the error identifier, retry and continue by stream kind, the CDN
// text of the engine's state answer, and the feedback mail as Python's
// email package reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaMailComposeViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaTipsView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "tests/player/PageReactionsTestSupport.h"
#include "tests/support/FreePort.h"

namespace {

using playertest::PageReactionsTest;
using Page = QMMediaPlayerViewController;

class PlayerPageErrorsTest : public PageReactionsTest {
protected:
    void fail(long code) {
        page->didBecomeInvalidWithError(*page->mediaPlayer(), net::Error{"com.korvanta.rvn.error", code, {}});
    }
    bool identifierBecomes(long identifier) {
        return testsupport::runMainUntil([&] { return page->lastErrorIdentifier() == identifier; }, 10);
    }
    std::string tipText() const { return page->tipsView() ? page->tipsView()->tipsLabel()->text() : ""; }
};

TEST_F(PlayerPageErrorsTest, WithTheServiceInReachThePlayersCodeDecidesTheIdentifier) {
    const std::pair<long, long> cases[] = {{-8006, 12}, {-8005, 13}, {444, 14}, {-1001, 11}};
    for (const auto& [code, identifier] : cases) {
        startWaiting();
        fail(code);
        EXPECT_TRUE(identifierBecomes(identifier)) << code;
        settle();
        EXPECT_TRUE(page->playErrorView()) << code;
        EXPECT_EQ(page->currentMediaPlayerState(), QMMediaPlayerStateFailed);
    }

    // The engine's warning plays on: a tip, no error view.
    startWaiting();
    fail(445);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return tipText() == "已为您切换至流畅码流"; }, 10));
    EXPECT_FALSE(page->playErrorView());
    EXPECT_NE(page->currentMediaPlayerState(), QMMediaPlayerStateFailed);
}

TEST_F(PlayerPageErrorsTest, WithoutTheServiceEveryFailureIsTheNetworksError21) {
    startWaiting();
    net::ServiceHosts::shared().set(net::ServiceHost::StreamScheduling,
                                    "http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()));
    fail(-8006);
    EXPECT_TRUE(identifierBecomes(Page::kErrorNotReachable));
}

TEST_F(PlayerPageErrorsTest, RetryGoesBackToWhereTheViewerWas) {
    host->takeCalls();
    page->mediaPlayerErrorViewShouldRetryToPlay();
    EXPECT_EQ(host->takeCalls(), std::vector<std::string>{"retry"}) << "without a request the host decides";

    // 30 seconds behind the live edge: the same player shifts there again.
    startWaiting(QMMediaStreamTypeLive);
    useItem(QMMediaStreamTypeLive);
    page->playbackControlDidTimeShiftToPosition(*page->mediaPlayerControlBar(), 30);
    auto player = page->mediaPlayer();
    page->mediaPlayer()->timeshiftPlayer(0);
    page->mediaPlayerErrorViewShouldRetryToPlay();
    EXPECT_EQ(page->mediaPlayer(), player);
    EXPECT_EQ(player->currentTimeshiftPosition(), 30);

    // At the live edge, and for other kinds, the request starts again.
    const QMMediaStreamType kinds[] = {QMMediaStreamTypeLive, QMMediaStreamTypeVOD, QMMediaStreamTypeStation};
    for (auto kind : kinds) {
        startWaiting(kind);
        page->playbackControlDidTimeShiftToPosition(*page->mediaPlayerControlBar(), 0);
        auto before = page->mediaPlayer();
        page->mediaPlayerErrorViewShouldRetryToPlay();
        foundation::RunLoop::main().advance(Page::kStartDelay);
        EXPECT_NE(page->mediaPlayer(), before) << kind;
    }
}

TEST_F(PlayerPageErrorsTest, ContinueOnTheMobileNetworkNeedsARequestAndThenStartsIt) {
    page->mediaPlayerErrorViewShouldContinueToPlay();
    EXPECT_FALSE(page->isIgnoreWWAN()) << "nothing to continue";

    startWaiting();
    auto before = page->mediaPlayer();
    page->mediaPlayerErrorViewShouldContinueToPlay();
    EXPECT_TRUE(page->isIgnoreWWAN());
    EXPECT_TRUE(page->isClickOnIgnorWWAN()) << "the start that follows shows no mobile-network tip";
    foundation::RunLoop::main().advance(Page::kStartDelay);
    EXPECT_NE(page->mediaPlayer(), before);
    EXPECT_FALSE(page->isClickOnIgnorWWAN());
}

TEST_F(PlayerPageErrorsTest, TheEnginesNodesBecomeTheMailsCdnText) {
    page->startToPlay(QMMediaPlayRequest::playRequestWithIdentifier("late", QMMediaStreamTypeVOD, "决赛", ""));
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {R"({"gslbData":{"nodelist":[{"name":"北京","playlevel":1,"slicetime":"10"},{"name":"上海"}]}})",
         "播放标题:决赛<br>CDN信息:<br>节点地区:北京 <br> 播放级别:1 <br> 切片时长:10 <br>"
         "节点地区:上海 <br> 播放级别:(null) <br> 切片时长:(null) <br>"},
        {R"({"gslbData":{"nodelist":[]}})", "播放标题:决赛<br>CDN信息:<br>"},
        {R"({"gslbData":{"nodelist":{}}})", std::nullopt},
        {R"({"nodelist":[]})", std::nullopt},
        {R"(["gslbData"])", std::nullopt},
        {"not json", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [answer, text] : cases) EXPECT_EQ(page->integrateWithData(answer), text) << answer.value_or("-");
}

class FeedbackMailTest : public PlayerPageErrorsTest {
protected:
    void SetUp() override {
        PlayerPageErrorsTest::SetUp();
        ui::AlertView::resetForTesting();
        mail::MailComposeViewController::setOutboxDirectory(outbox.path());
    }
    void TearDown() override {
        mail::MailComposeViewController::setOutboxDirectory(std::nullopt);
        ui::AlertView::resetForTesting();
        PlayerPageErrorsTest::TearDown();
    }
    testsupport::TempDir outbox;
};

TEST_F(FeedbackMailTest, TheMailCarriesTheFactsAndOnlyTheKitsLogsWithoutSecrets) {
    const std::string token = "tok-5e3c7a";
    configuration->token = token;
    testsupport::writeFile(logs / "player-daily-2026-12-15.log", "GET /play2/live?liveid=9&token=" + token + "\n");
    testsupport::writeFile(logs / "rvn-service.log", "[t - INF] play url=http://127.0.0.1/x?devicekey=dk&token=" +
                                                         token + "&username=dXNlcg==&password=cHc=\r\n");
    testsupport::writeFile(logs / "notes.log.txt", token);
    testsupport::writeFile(logs / "player-daily-2026-12-15.log.1", token);
    foundation::UserDefaults::standard().setString("8861", Page::kRVNInfoKey);
    startWaiting(QMMediaStreamTypeLive);
    auto item = std::make_shared<QMMediaPlayerItem>("l-1", QMMediaStreamTypeLive, "flv_1000");
    item->setPreferredSchedulingStreamURL(demo.baseUrl() + "/sms/app/v1/play2/live?liveid=l-1&token=" + token);
    page->switchToStreamItem(item);
    int coverings = 0;
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        Page::kAddtionViewNotification, nullptr, [&](const foundation::Notification&) { ++coverings; });

    page->mediaPlayerErrorViewClickOnFeedBack();
    page->mediaPlayerErrorViewClickOnFeedBack();  // a second tap while the facts are gathered
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->presentedViewController() != nullptr; }, 15));
    foundation::RunLoop::main().advance(1);  // the presentation's animation
    EXPECT_TRUE(page->isMailViewControler());
    foundation::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(coverings, 1) << "one mail, and the other video pages were told once";
    auto composer = std::dynamic_pointer_cast<QMMediaMailComposeViewController>(page->presentedViewController());
    ASSERT_TRUE(composer);
    auto file = composer->send();
    ASSERT_TRUE(file);
    foundation::RunLoop::main().advance(1);
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_FALSE(page->isMailViewControler());

    std::string parsed;
    ASSERT_EQ(testsupport::runCommand(
                  "python3 -c 'import email,email.policy,sys\n"
                  "m=email.message_from_binary_file(open(sys.argv[1],\"rb\"),policy=email.policy.default)\n"
                  "print(m[\"subject\"]); print(m[\"to\"]); print(m.get_body().get_content())\n"
                  "for p in m.iter_attachments(): print(\"ATTACHMENT\", p.get_content_type(), p.get_filename(), "
                  "repr(p.get_content()))' " +
                      file->string(),
                  &parsed),
              0);
    EXPECT_EQ(parsed.substr(0, parsed.find('\n')), "反馈来自 `Korvanta iPad`") << parsed;
    EXPECT_NE(parsed.find("<feedback@korvanta.invalid>"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("<td>1.2.3.4</td>"), std::string::npos) << "the diagnostics host's answer\n" << parsed;
    EXPECT_NE(parsed.find("<td>8861</td>"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("liveid=l-1&token=***"), std::string::npos) << "the scheduling address, masked\n" << parsed;
    std::vector<std::string> attached;
    for (size_t at = parsed.find("ATTACHMENT "); at != std::string::npos; at = parsed.find("ATTACHMENT ", at + 1)) {
        std::string line = parsed.substr(at, parsed.find('\n', at) - at);
        attached.push_back(line.substr(0, line.find(" '")));
    }
    // The kit's own daily log of today goes too, whatever day the test runs on.
    std::set<std::string> expected{"ATTACHMENT text/plain rvn-service.log"};
    for (const auto& entry : std::filesystem::directory_iterator(logs.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("player-daily-", 0) == 0 && name.ends_with(".log"))
            expected.insert("ATTACHMENT text/plain " + name);
    }
    std::sort(attached.begin(), attached.end());
    EXPECT_EQ(attached, std::vector<std::string>(expected.begin(), expected.end())) << parsed;
    EXPECT_NE(parsed.find("username=***&password=***"), std::string::npos) << parsed;
    EXPECT_EQ(testsupport::readFile(*file).find(token), std::string::npos) << "no token anywhere in the mail";
    EXPECT_EQ(parsed.find(token), std::string::npos);
}

TEST_F(FeedbackMailTest, WithoutAMailAccountAnAlertSaysSo) {
    mail::MailComposeViewController::setOutboxDirectory(std::nullopt);
    page->mediaPlayerErrorViewClickOnFeedBack();
    settle();
    EXPECT_FALSE(page->presentedViewController());
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "需要设置邮件帐号");
    EXPECT_EQ(alerts[0]->buttonTitle(0), "确定");
}

}  // namespace
