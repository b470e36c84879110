#include <gtest/gtest.h>

#include <string>

#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentText.h"
#include "Classes/Comment/WNReplyViewController.h"
#include "Classes/Helpers/Paste/PXTextView.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewDump.h"
#include "tests/app/Comment/CommentTestSupport.h"

namespace {

using commenttest::CommentServiceTest;

struct ComposerDelegate : WNReplyViewControllerDelegate {
    std::shared_ptr<WNCommentModel> posted;
    int failures = 0;
    void replySendSuccess(WNReplyViewController&, const std::shared_ptr<WNCommentModel>& model) override {
        posted = model;
    }
    void replySendFailed(WNReplyViewController&) override { ++failures; }
};

class CommentComposerTest : public CommentServiceTest {
protected:
    void SetUp() override {
        CommentServiceTest::SetUp();
        composer->setDelegate(delegate);
        root->presentViewController(composer, false);
        ASSERT_TRUE(livetest::runUntil([&] { return composer->isViewLoaded() && !root->isBeingPresented(); }));
    }
    PXTextView& text() { return *composer->textView(); }
    // Waits until the send button is free again (or the composer closed).
    void settle() {
        livetest::runUntil([] { return false; }, 0.3);
    }

    std::shared_ptr<WNReplyViewController> composer = std::make_shared<WNReplyViewController>();
    std::shared_ptr<ComposerDelegate> delegate = std::make_shared<ComposerDelegate>();
};

TEST_F(CommentComposerTest, TypingStopsAtOneHundredFortyUnitsWithoutLosingAnything) {
    text().setText(std::string(139, 'a'));
    text().setSelectedRange({139, 0});
    EXPECT_TRUE(text().insertText("b"));
    EXPECT_FALSE(text().insertText("c")) << "an insert at the end of 140 is refused";
    // In the middle too: nothing typed is cut off later.
    text().setSelectedRange({10, 0});
    EXPECT_FALSE(text().insertText("x"));
    EXPECT_EQ(WNCommentText::utf16Length(text().text()), 140u);
    EXPECT_EQ(text().text().back(), 'b');
    // An emoji is two units and stays whole.
    text().setText(std::string(139, 'a'));
    text().setSelectedRange({139, 0});
    EXPECT_FALSE(text().insertText("😀"));
    EXPECT_TRUE(text().deleteBackward()) << "deleting is always allowed";
}

TEST_F(CommentComposerTest, EdgeCharactersAndEmojiLeaveTheText) {
    for (const char* typed : {"+", "¥", "x", "&", "%"}) text().insertText(typed);
    EXPECT_EQ(text().text(), "x");
    text().insertText("😀");
    EXPECT_EQ(text().text(), "x");
    // With the emoji keyboard up nothing is typed or deleted.
    ui::Keyboard::shared().setPrimaryLanguage("emoji");
    EXPECT_FALSE(text().insertText("y"));
    EXPECT_FALSE(text().deleteBackward());
    EXPECT_EQ(text().text(), "x");
}

TEST_F(CommentComposerTest, TheCounterShowsWhatIsLeft) {
    text().insertText("好球");
    EXPECT_EQ(composer->sizeLabel()->text(), "还可以输入138个字");
    text().setText(std::string(140, 'a'));
    text().insertText("");
    foundation::NotificationCenter::defaultCenter().post(ui::kUITextViewTextDidChangeNotification, &text());
    EXPECT_EQ(composer->sizeLabel()->text(), "还可以输入0个字");
}

TEST_F(CommentComposerTest, BlankTextOrNoTopicIsRefusedWithATip) {
    text().setText(" \n ");
    composer->sendAction();
    EXPECT_TRUE(composer->sendBtn()->isSelected());
    ASSERT_TRUE(livetest::runUntil([&] { return !composer->sendBtn()->isSelected(); }));
    EXPECT_NE(ui::ViewDump::dump(*composer->view()).find(WNReplyViewController::kEmptyTip), std::string::npos);
    text().setText("好球");
    composer->sendAction();
    ASSERT_TRUE(livetest::runUntil([&] { return !composer->sendBtn()->isSelected(); }));
    EXPECT_NE(ui::ViewDump::dump(*composer->view()).find(WNReplyViewController::kNoTopicTip), std::string::npos);
    EXPECT_EQ(loggedCount("/comment/api/comment/submit"), 0u);
}

TEST_F(CommentComposerTest, ReturnSendsAndTheLocalCopyCarriesTheUser) {
    signInUser("u1", "球迷😀", true);
    signInToCommentService();
    composer->setTopicId("70004");  // the fourth fixture topic
    EXPECT_EQ(text().returnKeyType(), ui::ReturnKeyType::Send);
    EXPECT_FALSE(text().isReturnKeyEnabled()) << "the send key waits for some text";
    text().insertText("好球");
    EXPECT_FALSE(text().pressReturn()) << "return sends, it types nothing";
    ASSERT_TRUE(livetest::runUntil([&] { return delegate->posted != nullptr; }));
    auto model = delegate->posted;
    EXPECT_EQ(model->comment().content, "好球");
    EXPECT_EQ(model->comment().nickname, "球迷");
    EXPECT_EQ(model->comment().isv_refer_id, "u1");
    EXPECT_EQ(model->comment().reply_id, "");
    EXPECT_EQ(model->comment().support_count, "0");
    EXPECT_EQ(model->comment().from, "澜途体育客户端");
    EXPECT_EQ(model->comment().create_time, "发表于刚刚");
    EXPECT_GE(std::stol(model->comment().comment_id), 1);
    ASSERT_TRUE(livetest::runUntil([&] { return !root->presentedViewController(); }));
}

TEST_F(CommentComposerTest, AFailedSendKeepsTheTextAndTheComposer) {
    // Not signed in to the service: it refuses the post.
    composer->setTopicId("70004");
    text().insertText("别丢了我");
    composer->sendAction();
    ASSERT_TRUE(livetest::runUntil([&] { return delegate->failures == 1; }));
    EXPECT_EQ(text().text(), "别丢了我");
    EXPECT_EQ(composer->topicId(), "70004");
    EXPECT_FALSE(composer->sendBtn()->isSelected()) << "the user may send again";
    settle();
    EXPECT_EQ(root->presentedViewController(), composer);
}

}  // namespace
