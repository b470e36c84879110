#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/TipTool.h"
#include "Classes/Share/ShareAPIManager.h"
#include "Classes/Share/WNShareInputViewController.h"
#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/API/WNShareInfoAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ServiceHosts.h"
#include "platform/sdk/ShareClient.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/app/RequestRecorder.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using nettest::LoopbackHttpServer;
using sdk::ShareClient;

std::string envelope(const nlohmann::json& data) {
    return nlohmann::json{{"code", 200}, {"data", data}, {"timestamp", "1"}}.dump();
}

// A PNG of random pixels padded after its end to exactly size bytes; the
// padding keeps it readable.
std::string pictureOfSize(size_t size) {
    std::mt19937 random(7);
    std::vector<uint8_t> rgba(40 * 40 * 4);
    for (auto& byte : rgba) byte = static_cast<uint8_t>(random());
    std::string png = ui::Image::fromPixels(40, 40, rgba)->pngData();
    EXPECT_LE(png.size(), size);
    png.resize(size, '\0');
    return png;
}

// What `file` says of the bytes.
std::string describedByFile(const std::string& bytes) {
    auto path = std::filesystem::temp_directory_path() / ("share-picture-" + std::to_string(::getpid()));
    std::ofstream(path, std::ios::binary) << bytes;
    std::string command = "file -b " + path.string();
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    return output;
}

using Recorder = apptest::RequestRecorder;

class ShareTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        livetest::LiveStoreTest::SetUp();
        ShareClient::shared().resetForTesting();
        net::ServiceHosts::shared().setBase(server.url(""));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ShareClient::shared().resetForTesting();
        net::ServiceHosts::shared().reload();
        livetest::LiveStoreTest::TearDown();
    }

    LoopbackHttpServer::Reply answer(const LoopbackHttpServer::Request& request) {
        std::lock_guard lock(mutex);
        if (request.target.rfind("/picture", 0) == 0)
            return {.status = picture.empty() ? 404 : 200, .contentType = "image/png", .body = picture};
        return {.body = shareReply};
    }

    // A panel opened over a page, given an item to share; the share text is in.
    std::shared_ptr<WNShareViewController> openPanel(long type = 0) {
        auto page = std::make_shared<ui::ViewController>();
        window->setRootViewController(page);
        auto panel = std::make_shared<WNShareViewController>();
        page->presentViewController(panel, false);
        panel->setShareInfoType(type);
        panel->setShareContentId("item-1");
        EXPECT_TRUE(livetest::runUntil([&] { return !panel->shareUrl().empty(); }));
        return panel;
    }
    // Taps a target and waits for the fake client to be asked.
    ShareClient::ShareRequest shareTo(WNShareViewController& panel, int tag) {
        panel.shareItemAction(tag);
        EXPECT_TRUE(livetest::runUntil([] { return !ShareClient::shared().shareRequests().empty(); }));
        auto requests = ShareClient::shared().shareRequests();
        return requests.empty() ? ShareClient::ShareRequest{} : requests.back();
    }
    void setPicture(std::string bytes) {
        std::lock_guard lock(mutex);
        picture = std::move(bytes);
    }
    void setReply(std::string reply) {
        std::lock_guard lock(mutex);
        shareReply = std::move(reply);
    }

    std::mutex mutex;
    std::string picture;
    std::string shareReply = envelope({{"title", "T"}, {"desc", "D"}, {"pic", ""}, {"url", "http://127.0.0.1/i"}});
    LoopbackHttpServer server{[this](const LoopbackHttpServer::Request& request) { return answer(request); }};
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
};

TEST_F(ShareTest, ShareInfoRequestSendsIdAndTypeAndKeepsObjectRows) {
    struct Case {
        std::optional<std::string> id;
        long type;
        nlohmann::json data;
        std::string expectedQuery;
        size_t rows;
    };
    const Case cases[] = {
        {std::nullopt, 12, {{"title", "a"}}, "caller=1014&id=&type=12", 1},
        {"77", 2, nlohmann::json::array({{{"title", "a"}}, {{"title", "b"}}}), "caller=1014&id=77&type=2", 2},
        {"78", 0, "text", "caller=1014&id=78&type=0", 0},
    };
    for (const auto& c : cases) {
        setReply(envelope(c.data));
        auto recorder = std::make_shared<Recorder>();
        auto request = WNRequest::createRequestWithDelegate<WNShareInfoAPI>(recorder);
        request->shareId = c.id;
        request->shareType = c.type;
        size_t before = server.requests().size();
        request->start();
        ASSERT_TRUE(livetest::runUntil([&] { return recorder->successes + recorder->failures > 0; }));
        EXPECT_EQ(recorder->successes, 1);
        EXPECT_EQ(request->responseModel().size(), c.rows);
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().target, "/sms/ipad/v1/share?" + c.expectedQuery);
    }
}

TEST_F(ShareTest, ReplyWithoutLinkGivesTheFallbackTextsButKeepsThePicture) {
    setReply(envelope({{"title", "T"}, {"desc", "D"}, {"pic", "http://127.0.0.1/p.png"}}));
    auto panel = openPanel();
    EXPECT_EQ(panel->shareTitle(), WNShareViewController::kFallbackTitle);
    EXPECT_EQ(panel->shareDesc(), WNShareViewController::kFallbackDesc);
    EXPECT_EQ(panel->shareUrl(), WNShareViewController::landingPageUrl());
    EXPECT_EQ(panel->sharePic(), "http://127.0.0.1/p.png");
}

TEST_F(ShareTest, MomentsGetsDescriptionInBracketsThenTitleAsTitleAndText) {
    auto panel = openPanel();
    auto request = shareTo(*panel, WNShareViewController::kWeChatTimelineTag);
    EXPECT_EQ(request.platformType, sdk::SharePlatform::WechatTimeline);
    EXPECT_EQ(request.parameters.title, "[D]T");
    EXPECT_EQ(request.parameters.text, "[D]T");
    EXPECT_EQ(request.parameters.url, "http://127.0.0.1/i");
}

TEST_F(ShareTest, PictureIsSentAsDownloadedUpTo15000BytesAndRedrawnAbove) {
    struct Case {
        size_t size;
        bool redrawn;
    };
    for (const Case c : {Case{15000, false}, Case{15001, true}}) {
        SCOPED_TRACE(c.size);
        ShareClient::shared().resetForTesting();
        std::string bytes = pictureOfSize(c.size);
        setPicture(bytes);
        setReply(
            envelope({{"title", "T"}, {"desc", "D"}, {"pic", server.url("/picture")}, {"url", "http://127.0.0.1/i"}}));
        auto panel = openPanel();
        auto sent = shareTo(*panel, WNShareViewController::kWeChatSessionTag).parameters.image;
        if (c.redrawn) {
            EXPECT_NE(describedByFile(sent).find("JPEG image data"), std::string::npos) << describedByFile(sent);
            EXPECT_NE(describedByFile(sent).find("100x100"), std::string::npos) << describedByFile(sent);
        } else {
            EXPECT_EQ(sent, bytes);
        }
    }
}

// The fallback is the application's logo picture itself: a file of its own
// whose pixels arrive (an empty picture would equal any empty result).
TEST_F(ShareTest, UnreadablePictureFallsBackToTheLogo) {
    ui::Image::setResourceDirectory({});
    auto logoImage = ui::Image::named(WNShareViewController::kLogoImageName);
    ASSERT_TRUE(logoImage->hasFile()) << "no picture " << WNShareViewController::kLogoImageName;
    const std::string logo = logoImage->pngData();
    ASSERT_FALSE(logo.empty());
    for (const std::string& served : {std::string("not a picture"), std::string()}) {
        ShareClient::shared().resetForTesting();
        setPicture(served);
        setReply(
            envelope({{"title", "T"}, {"desc", "D"}, {"pic", server.url("/picture")}, {"url", "http://127.0.0.1/i"}}));
        auto panel = openPanel();
        const std::string sent = shareTo(*panel, WNShareViewController::kWeChatSessionTag).parameters.image;
        EXPECT_EQ(sent, logo);
        // What arrives is the logo: its size, and the accent of its face at its edge.
        auto picture = ui::Image::fromData(sent);
        ASSERT_TRUE(picture && picture->bitmap());
        const ui::Bitmap& pixels = *picture->bitmap();
        ASSERT_EQ(pixels.width(), logoImage->bitmap()->width());
        ASSERT_EQ(pixels.height(), logoImage->bitmap()->height());
        const uint8_t* edge = pixels.row(pixels.height() / 2) + 8 * 4;
        EXPECT_EQ((std::vector<int>{edge[0], edge[1], edge[2], edge[3]}), (std::vector<int>{0x00, 0xcf, 0xd1, 0xff}));
    }
}

TEST_F(ShareTest, WeiboShareNeverCarriesAPictureAndOtherPlatformsGetNoParameters) {
    ShareAPIManager::shareContent("t", sdk::SharePlatform::SinaWeibo, "", "picture", "http://x", 6, nullptr);
    ShareAPIManager::shareContent("t", 5, "title", "picture", "http://x", 6, nullptr);
    auto requests = ShareClient::shared().shareRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].parameters.image.empty());
    EXPECT_EQ(requests[0].parameters.contentType, 0u);
    EXPECT_EQ(requests[1].platformType, 5);
    EXPECT_TRUE(requests[1].parameters.isEmpty());
}

class ComposeTest : public ShareTest {
protected:
    void TearDown() override {
        // The signed-in row lives in this test's store only.
        UserManager::sharedInstance().setUserInfo(nullptr);
        ShareTest::TearDown();
    }
    std::shared_ptr<WNShareInputViewController> openCompose(const std::string& text) {
        auto compose = std::make_shared<WNShareInputViewController>();
        compose->shareContent = text;
        compose->shareUrl = "http://127.0.0.1/i";
        window->setRootViewController(std::make_shared<ui::NavigationController>(compose));
        compose->loadViewIfNeeded();
        return compose;
    }
    void settle() { foundation::RunLoop::main().advance(0.01); }
    std::shared_ptr<UserInfo> signedInUser() {
        auto user = livetest::context().insertNew<UserInfo>(UserInfo::kEntityName);
        user->setValue("userId", std::string("u1"));
        UserManager::sharedInstance().setUserInfo(user);
        return user;
    }
    std::string tipText(WNShareInputViewController& compose) {
        return compose.tipBase && compose.tipBase->HUD() ? compose.tipBase->HUD()->labelText() : "";
    }
};

TEST_F(ComposeTest, CounterAndTypingAtTheLimit) {
    struct Case {
        size_t length;
        const char* prompt;
        bool typingAccepted;
    };
    for (const Case c : {Case{133, "还剩1字", true}, Case{134, "还剩0字", false}, Case{200, "还剩0字", false}}) {
        SCOPED_TRACE(c.length);
        auto compose = openCompose(std::string(c.length, 'a'));
        EXPECT_EQ(compose->promptLabel()->text(), c.prompt);
        compose->textView()->setSelectedRange({c.length, 0});
        EXPECT_EQ(compose->textView()->insertText("b"), c.typingAccepted);
        EXPECT_TRUE(compose->textView()->deleteBackward());
        settle();
        EXPECT_LE(WNShareInputViewController::utf16Length(compose->textView()->text()), 134u);
    }
}

TEST_F(ComposeTest, CutAtTheLimitNeverSplitsASurrogatePair) {
    // 133 units then an emoji (two units) and more: the emoji does not fit whole.
    std::string text = std::string(133, 'a') + "\xF0\x9F\x98\x80" + "bbb";
    auto compose = openCompose(text);
    compose->textView()->setSelectedRange({0, 1});
    EXPECT_TRUE(compose->textView()->insertText("c"));
    settle();
    EXPECT_EQ(compose->textView()->text(), "c" + std::string(132, 'a'));
    EXPECT_EQ(WNShareInputViewController::prefixWithinUnits("\xF0\x9F\x98\x80", 1), "");
    EXPECT_EQ(WNShareInputViewController::prefixWithinUnits("a\xF0\x9F\x98\x80", 3), "a\xF0\x9F\x98\x80");
}

TEST_F(ComposeTest, OnlyASuccessfulSendMarksWeiboShared) {
    auto user = signedInUser();
    ShareClient::shared().setNextAnswer({ShareClient::kStateFail, ShareClient::ShareError{5, {{"errorCode", "21"}}}});
    auto compose = openCompose("hello");
    compose->doneButtonTouched();
    ASSERT_TRUE(livetest::runUntil([&] { return tipText(*compose) == "分享失败"; }));
    EXPECT_FALSE(user->boolValue("sinaWeiboShared"));
    auto requests = ShareClient::shared().shareRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].platformType, sdk::SharePlatform::SinaWeibo);
    EXPECT_EQ(requests[0].parameters.text, "hello");

    ShareClient::shared().setNextAnswer({});
    compose->doneButtonTouched();
    ASSERT_TRUE(livetest::runUntil([&] { return tipText(*compose) == "分享成功"; }));
    EXPECT_TRUE(user->boolValue("sinaWeiboShared"));
}

TEST_F(ComposeTest, CancelledByTheUserShowsNoTip) {
    ShareClient::shared().setNextAnswer({ShareClient::kStateFail, ShareClient::ShareError{5, {{"errorCode", "-103"}}}});
    auto compose = openCompose("hello");
    compose->doneButtonTouched();
    ASSERT_TRUE(livetest::runUntil([] { return !ShareClient::shared().shareRequests().empty(); }));
    // The answer comes from the service's thread; let it reach the main loop.
    livetest::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(tipText(*compose), "");
}

}  // namespace
