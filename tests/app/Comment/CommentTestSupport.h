#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Comment/WNCommentViewDelegate.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/Live/SupportTestSupport.h"

class UserInfo;
class WNCommentViewController;
namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace commenttest {

// Hears everything a comment list tells its page.
struct ListDelegate : WNCommentViewDelegate {
    bool answers = false;
    std::vector<double> heights;
    std::vector<bool> haveComment;
    std::vector<long> counts;
    int failures = 0;
    void commentViewFinishLoad(double height) override { heights.push_back(height); }
    void commentViewFinishLoadCommentHaveComment(bool have) override { haveComment.push_back(have); }
    bool answersHaveComment() const override { return answers; }
    void commentViewFailedRequestTopic() override { ++failures; }
    void commentViewCommentCountDidChange(long count) override { counts.push_back(count); }
};

// Signs out and deletes the user rows a test made, so no later test finds them.
void forgetUsers();

// The demo service as the comment host, the application registered with it
// and a window whose root page hosts the lists under test.
class CommentServiceTest : public supporttest::DemoServiceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A signed-in account: thirdToken set, phone bound when identified.
    std::shared_ptr<UserInfo> signInUser(const std::string& userId, const std::string& nickname, bool identified);
    // Signs the current user in to the comment service and waits for it.
    void signInToCommentService();
    // A list of the subject on the root page, its first page loaded.
    std::shared_ptr<WNCommentViewController> showList(const std::string& sourceId, bool showHeader = true,
                                                      long refreshType = 0);
    // The logged requests to this comment interface ("topic/comments").
    nlohmann::json commentRequests(const std::string& name) const;
    std::shared_ptr<ui::ViewController> presented() const;
    // The presented controller once its presentation has ended; null when
    // nothing is presented within the time-out.
    std::shared_ptr<ui::ViewController> settledPresented() const;

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ListDelegate> listDelegate = std::make_shared<ListDelegate>();
    std::shared_ptr<apptest::EventRecorder> events;
};

}  // namespace commenttest
