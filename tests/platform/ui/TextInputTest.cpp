#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSimulator.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

class TextInputTest : public VirtualClockTest {
protected:
    std::shared_ptr<View> root = make<View>(Rect{0, 0, 1024, 768});
    TouchSimulator finger{root};

    void TearDown() override {
        if (View* first = View::firstResponder()) first->resignFirstResponder();
        Keyboard::shared().resetForTesting();
        foundation::NotificationCenter::defaultCenter().resetForTesting();
        VirtualClockTest::TearDown();
    }
};

// Allows at most 5 characters and refuses digits; may refuse to begin or end.
struct Limiter : TextFieldDelegate {
    bool allowBegin = true, allowEnd = true;
    int returns = 0;
    bool textFieldShouldBeginEditing(TextField&) override { return allowBegin; }
    bool textFieldShouldEndEditing(TextField&) override { return allowEnd; }
    bool textFieldShouldChangeCharacters(TextField& f, TextRange range, const std::string& s) override {
        if (s.find_first_of("0123456789") != std::string::npos) return false;
        return f.text().size() - range.length + s.size() <= 5;
    }
    bool textFieldShouldReturn(TextField& f) override {
        ++returns;
        f.resignFirstResponder();
        return true;
    }
};

TEST_F(TextInputTest, TextFieldTypingGoesThroughTheDelegate) {
    auto field = make<TextField>(Rect{10, 10, 200, 30});
    root->addSubview(field);
    Limiter limiter;
    field->setDelegate(&limiter);
    int changes = 0;
    field->addTarget(
        nullptr, [&](Control&) { ++changes; }, ControlEvent::EditingChanged);

    EXPECT_FALSE(field->insertText("a"));  // not editing yet
    limiter.allowBegin = false;
    finger.tap({20, 20});
    EXPECT_FALSE(field->isEditing());
    limiter.allowBegin = true;
    finger.tap({20, 20});
    ASSERT_TRUE(field->isFirstResponder());

    EXPECT_TRUE(field->insertText("abc"));
    EXPECT_FALSE(field->insertText("1"));
    EXPECT_FALSE(field->insertText("def"));  // would be 6
    field->setSelectedRange({1, 1});
    EXPECT_TRUE(field->insertText("XY"));
    EXPECT_EQ(field->text(), "aXYc");
    EXPECT_EQ(field->selectedRange(), (TextRange{3, 0}));
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(field->text(), "aXc");
    EXPECT_EQ(changes, 3);

    limiter.allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    limiter.allowEnd = true;
    field->pressReturn();
    EXPECT_EQ(limiter.returns, 1);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(View::firstResponder(), nullptr);
}

TEST_F(TextInputTest, MarkedTextComposesThenCommits) {
    auto field = make<TextField>(Rect{10, 10, 200, 30});
    root->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->insertText("ab");
    field->setMarkedText("zhi", {3, 0});
    EXPECT_EQ(field->text(), "abzhi");
    EXPECT_EQ(field->markedTextRange(), (TextRange{2, 3}));
    field->insertText("直");  // the candidate replaces the composition
    EXPECT_EQ(field->text(), "ab直");
    EXPECT_FALSE(field->markedTextRange());
    EXPECT_EQ(field->selectedRange(), (TextRange{3, 0}));
    field->setMarkedText("bo", {2, 0});
    field->unmarkText();
    EXPECT_EQ(field->text(), "ab直bo");
    EXPECT_FALSE(field->markedTextRange());
}

TEST_F(TextInputTest, KeyboardAnnouncesItsFrame) {
    std::vector<std::string> seen;
    Rect end;
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (const char* name : {kUIKeyboardWillShowNotification, kUIKeyboardDidShowNotification,
                             kUIKeyboardWillHideNotification, kUIKeyboardDidHideNotification}) {
        center.addObserver(name, nullptr, [&](const foundation::Notification& n) {
            seen.push_back(n.name);
            if (auto* r = n.info<Rect>(kUIKeyboardFrameEndUserInfoKey)) end = *r;
        });
    }
    auto view = make<TextView>(Rect{0, 0, 300, 100});
    root->addSubview(view);
    finger.tap({50, 50});
    ASSERT_TRUE(view->isEditing());
    EXPECT_EQ(seen, (std::vector<std::string>{kUIKeyboardWillShowNotification}));
    EXPECT_EQ(end, (Rect{0, 416, 1024, 352}));
    loop.advance(Keyboard::kSlideDuration);
    EXPECT_EQ(seen.back(), kUIKeyboardDidShowNotification);
    view->removeFromSuperview();  // leaving the tree ends editing
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(seen.back(), kUIKeyboardWillHideNotification);
    EXPECT_EQ(end, (Rect{0, 768, 1024, 352}));
}

TEST_F(TextInputTest, TextViewVetoesAndGrows) {
    struct NoBreaks : TextViewDelegate {
        int changes = 0;
        bool textViewShouldChangeText(TextView&, TextRange, const std::string& s) override { return s != "\n"; }
        void textViewDidChange(TextView&) override { ++changes; }
    } delegate;
    auto view = make<TextView>(Rect{0, 0, 70, 40});  // 60 points of text width
    view->setFont(Font::systemFont(10));
    view->setDelegate(&delegate);
    root->addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    double oneLine = view->contentSize().height;
    EXPECT_FALSE(view->pressReturn());
    EXPECT_TRUE(view->insertText("一二三四五六七"));
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_GT(view->contentSize().height, oneLine);
    view->setEditable(false);
    EXPECT_FALSE(view->isEditing());
    EXPECT_FALSE(view->insertText("x"));
}

// A return key that waits for text does nothing on an empty input, in a
// field and in a text view alike, and works again once something is typed.
TEST_F(TextInputTest, ReturnKeyWaitsForTextWhenAskedTo) {
    Limiter limiter;
    auto field = make<TextField>(Rect{10, 10, 200, 30});
    root->addSubview(field);
    field->setDelegate(&limiter);
    EXPECT_FALSE(field->enablesReturnKeyAutomatically());
    EXPECT_TRUE(field->isReturnKeyEnabled()) << "off by default: the key always works";
    field->setEnablesReturnKeyAutomatically(true);
    field->setReturnKeyType(ReturnKeyType::Send);
    EXPECT_EQ(field->returnKeyType(), ReturnKeyType::Send);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(field->isReturnKeyEnabled());
    field->pressReturn();
    EXPECT_EQ(limiter.returns, 0);
    EXPECT_TRUE(field->isEditing());
    field->insertText("ab");
    field->pressReturn();
    EXPECT_EQ(limiter.returns, 1);

    struct Returns : TextViewDelegate {
        std::vector<std::string> replacements;
        bool textViewShouldChangeText(TextView&, TextRange, const std::string& s) override {
            replacements.push_back(s);
            return true;
        }
    } delegate;
    auto view = make<TextView>(Rect{0, 50, 200, 40});
    view->setDelegate(&delegate);
    view->setEnablesReturnKeyAutomatically(true);
    root->addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    EXPECT_FALSE(view->pressReturn());
    EXPECT_TRUE(delegate.replacements.empty()) << "a disabled key asks no one";
    view->insertText("x");
    EXPECT_TRUE(view->isReturnKeyEnabled());
    EXPECT_TRUE(view->pressReturn());
    EXPECT_EQ(view->text(), "x\n");
    view->resignFirstResponder();
}

}  // namespace
}  // namespace ui
