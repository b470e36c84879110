#include "tests/app/Comment/CommentTestSupport.h"

#include <nlohmann/json.hpp>

#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Comment/WNReplyDataManager.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Clock.h"
#include "platform/sdk/CommentClient.h"
#include "platform/ui/Window.h"

namespace commenttest {

void CommentServiceTest::SetUp() {
    DemoServiceTest::SetUp();
    // Presentations end and tips go after real time, as the service answers.
    foundation::Clock::useReal();
    events = apptest::EventRecorder::install();
    window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    WNReplyDataManager::soravinStart();
    ASSERT_TRUE(sdk::CommentClient::shared().isRegistered());
}

void CommentServiceTest::TearDown() {
    window->setRootViewController(nullptr);
    forgetUsers();
    DemoServiceTest::TearDown();
}

void forgetUsers() {
    supporttest::signOut();
    livetest::context().deleteAllMatching(UserInfo::kEntityName, coredata::Predicate::constant(true));
    EXPECT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
}

std::shared_ptr<UserInfo> CommentServiceTest::signInUser(const std::string& userId, const std::string& nickname,
                                                         bool identified) {
    auto user = supporttest::signIn(userId);
    user->setValue("nickName", nickname);
    user->setValue("avatar", "http://127.0.0.1/avatar.png");
    user->setValue("thirdToken", "sso-" + userId);
    user->setValue("isIdentify", identified ? "1" : "0");
    return user;
}

void CommentServiceTest::signInToCommentService() {
    const auto& user = UserManager::sharedInstance().userInfo();
    bool answered = false;
    WNReplyDataManager::instance().loginSSOWithUserID(*user->userId(), user->text("nickName").value_or(""), "", "",
                                                      [&](bool) { answered = true; });
    ASSERT_TRUE(livetest::runUntil([&] { return answered; }));
    ASSERT_TRUE(WNReplyDataManager::instance().isLoginSSO());
}

std::shared_ptr<WNCommentViewController> CommentServiceTest::showList(const std::string& sourceId, bool showHeader,
                                                                      long refreshType) {
    auto list = std::make_shared<WNCommentViewController>(600, showHeader);
    list->setRefreshType(refreshType);
    list->setSourceId(sourceId);
    list->setProgrammId("p-" + sourceId);
    list->setSourceTitle("title of " + sourceId);
    list->setDelegate(listDelegate);
    root->addChildViewController(list);
    list->view()->setFrame({0, 0, 600, 700});
    root->view()->addSubview(list->view());
    list->didMoveToParentViewController(root.get());
    EXPECT_TRUE(livetest::runUntil([&] {
        return list->topicInfo() && !list->isRequesting() && !listDelegate->heights.empty();
    })) << sourceId;
    return list;
}

nlohmann::json CommentServiceTest::commentRequests(const std::string& name) const {
    return loggedRequestsTo(std::string("/comment/api/") + name);
}

std::shared_ptr<ui::ViewController> CommentServiceTest::presented() const { return root->presentedViewController(); }

std::shared_ptr<ui::ViewController> CommentServiceTest::settledPresented() const {
    livetest::runUntil([&] { return presented() && !presented()->isBeingPresented(); }, 5);
    return presented();
}

}  // namespace commenttest
