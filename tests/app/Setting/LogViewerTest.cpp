#include <gtest/gtest.h>

#include "Classes/Mine/Setting/WNLogDetailViewController.h"
#include "Classes/Mine/Setting/WNLogViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/FileLogger.h"
#include "platform/log/Log.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using mail::MailComposeViewController;

class LogViewerTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        ui::AlertView::resetForTesting();
        foundation::Clock::useVirtual();
        logger = std::make_shared<logging::FileLogger>(std::make_shared<logging::LogFileManager>(dir.path() / "Logs"));
        logging::Log::addLogger(logger);
        MailComposeViewController::setOutboxDirectory(dir.path() / "outbox");
        net::ServiceHosts::shared().set(net::ServiceHost::NetworkDiagnostics, diagnostics.url(""));
    }
    void TearDown() override {
        net::ServiceHosts::shared().reload();
        MailComposeViewController::setOutboxDirectory(std::nullopt);
        ui::AlertView::resetForTesting();
        apptest::resetAppState();
    }
    void writeLog(const std::string& text) { testsupport::writeFile(logger->currentLogFileInfo()->filePath, text); }
    std::shared_ptr<WNLogViewController> showList() {
        auto page = std::make_shared<WNLogViewController>();
        navigation = std::make_shared<ui::NavigationController>(page);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return page;
    }
    void settle() { foundation::RunLoop::main().advance(1); }
    // The mail page comes up once the network facts are in.
    bool composerShown(ui::ViewController& page) {
        bool shown = testsupport::runMainUntil([&] { return page.presentedViewController() != nullptr; }, 10);
        settle();  // the presentation's animation
        return shown;
    }
    // Sends the composer the page presented and parses the written mail with
    // Python's email package: subject, then per part its type, file name and text.
    std::string sendAndParse(ui::ViewController& page) {
        auto composer = std::dynamic_pointer_cast<MailComposeViewController>(page.presentedViewController());
        EXPECT_TRUE(composer);
        if (!composer) return {};
        auto file = composer->send();
        EXPECT_TRUE(file);
        settle();
        EXPECT_FALSE(page.presentedViewController());
        std::string output;
        EXPECT_EQ(testsupport::runCommand(
                      "python3 -c 'import email,email.policy,sys\n"
                      "m=email.message_from_binary_file(open(sys.argv[1],\"rb\"),policy=email.policy.default)\n"
                      "print(m[\"subject\"]); print(m[\"to\"]); print(m.get_body().get_content())\n"
                      "for p in m.iter_attachments(): print(p.get_content_type(), p.get_filename(), "
                      "repr(p.get_content()))' " +
                          file->string(),
                      &output),
                  0);
        return output;
    }

    testsupport::TempDir dir;
    std::shared_ptr<logging::FileLogger> logger;
    nettest::LoopbackHttpServer diagnostics{[](const nettest::LoopbackHttpServer::Request& request) {
        bool address = request.target.rfind("/getRemoteIP.php", 0) == 0;
        return nettest::LoopbackHttpServer::Reply{200, "text/javascript", address ? "f(1.2.3.4)" : "f(1.2.3.53)"};
    }};
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(LogViewerTest, ListsLinesAndMailsTheWholeLogWithCredentialsMasked) {
    writeLog("first\nrequest:http://127.0.0.1/api?token=tok-1&uid=42&key=k-2&caller=1014, code:-1001\nthird\n");
    auto page = showList();
    EXPECT_EQ(page->title(), "日志(4)");
    ASSERT_EQ(page->logArray().size(), 4u);
    EXPECT_EQ(page->logArray().back(), "");
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(page->tableView()->frame(), (ui::Rect{0, 65, 1024, 768 - 65}));
    auto button = page->feedbackButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), (ui::Rect{1024 - 50 - 25, 27.5, 50, 30}));

    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(composerShown(*page));
    auto parsed = sendAndParse(*page);
    const std::string name = logger->currentLogFileInfo()->fileName;
    EXPECT_EQ(parsed.substr(0, parsed.find('\n')), "反馈来自`Korvanta iPad`") << parsed;
    EXPECT_NE(parsed.find("<feedback@korvanta.invalid>"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("<td>1.2.3.4</td>"), std::string::npos) << "the address the diagnostics host saw";
    EXPECT_NE(parsed.find("<td>1.2.3.53</td>"), std::string::npos) << "the resolver it saw";
    EXPECT_NE(parsed.find("text/plain " + name +
                          " 'first\\nrequest:http://127.0.0.1/api?token=***&uid=***&key=***"
                          "&caller=1014, code:-1001\\nthird\\n'"),
              std::string::npos)
        << parsed;
    EXPECT_EQ(parsed.find("tok-1"), std::string::npos);
}

TEST_F(LogViewerTest, ALineOpensInFullAndMailsOnlyThatLine) {
    writeLog("one\ntwo uid=7\nthree");
    auto page = showList();
    EXPECT_EQ(page->title(), "日志(3)");
    page->tableView()->tapRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    settle();
    auto detail = std::dynamic_pointer_cast<WNLogDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    detail->loadViewIfNeeded();
    EXPECT_EQ(detail->textView()->text(), "two uid=***");
    detail->rightBtnTouched();
    ASSERT_TRUE(composerShown(*detail));
    auto parsed = sendAndParse(*detail);
    EXPECT_NE(parsed.find("text/plain " + page->logName() + " 'two uid=***'"), std::string::npos) << parsed;
}

TEST_F(LogViewerTest, EmptyLogAndMissingMailAccount) {
    writeLog("");
    auto empty = showList();
    EXPECT_EQ(empty->title(), "日志列表");
    EXPECT_FALSE(empty->feedbackButton());
    EXPECT_EQ(empty->backgroundView()->superview(), empty->tableView().get());

    writeLog("only line");
    MailComposeViewController::setOutboxDirectory(std::nullopt);
    auto page = showList();
    page->feedbackButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_FALSE(page->presentedViewController());
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "请先前往系统邮件，设置好您的邮箱帐号和密码!");
    EXPECT_EQ(alerts[0]->buttonTitle(0), "确定");
}

}  // namespace
