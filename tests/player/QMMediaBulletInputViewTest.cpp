#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QMMediaPlayerKit/Classes/UI/QMMediaBulletInputView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Utf8.h"

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kFace = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units

struct BulletInputRecorder : QMMediaBulletInputViewDelegate {
    std::vector<std::string> messages;
    void bulletInputViewDidReturnMessage(QMMediaBulletInputView&, const std::string& message) override {
        messages.push_back(message);
    }
};

class QMMediaBulletInputViewTest : public testing::Test {
protected:
    std::shared_ptr<QMMediaBulletInputView> bar = std::make_shared<QMMediaBulletInputView>(ui::Rect{0, 0, 1024, 64});
    ui::TextField& field = *bar->textField();

    void SetUp() override { ASSERT_TRUE(field.becomeFirstResponder()); }
    void TearDown() override {
        if (ui::View* first = ui::View::firstResponder()) first->resignFirstResponder();
        ui::Keyboard::shared().resetForTesting();
    }
    void typeAtEnd(const std::string& text) {
        field.setSelectedRange({ui::utf8::characterCount(field.text()), 0});
        field.insertText(text);
    }
};

TEST_F(QMMediaBulletInputViewTest, TypingAtTheEndStopsAtFiftyUnitsAndDeletingIsAlwaysAllowed) {
    field.setText(repeat("a", 50));
    typeAtEnd("b");
    EXPECT_EQ(field.text(), repeat("a", 50));
    field.setSelectedRange({50, 0});
    EXPECT_TRUE(field.deleteBackward());
    EXPECT_EQ(field.text(), repeat("a", 49));

    // 25 two-unit characters fill the field although only 25 characters show.
    field.setText(repeat(kFace, 25));
    typeAtEnd("b");
    EXPECT_EQ(field.text(), repeat(kFace, 25));
}

TEST_F(QMMediaBulletInputViewTest, APasteInTheMiddleIsCutToFiftyUnitsWithoutSplittingASurrogatePair) {
    struct Case {
        const char* name;
        std::string text;
        std::string paste;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain", repeat("a", 45), repeat("b", 10), repeat("a", 20) + repeat("b", 10) + repeat("a", 20)},
        // The 50th unit would be the first half of a pair: the whole character goes.
        {"pair across the cut", repeat("a", 48) + kFace, "b", repeat("a", 20) + "b" + repeat("a", 28)},
        {"pair ending on the cut", repeat("a", 48), kFace + repeat("a", 5), repeat("a", 20) + kFace + repeat("a", 28)},
        {"chinese", repeat("字", 45), repeat("字", 10), repeat("字", 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field.setText(c.text);
        field.setSelectedRange({20, 0});
        EXPECT_TRUE(field.insertText(c.paste));
        EXPECT_EQ(field.text(), c.expected);
        EXPECT_LE(QMMediaBulletInputView::utf16Length(field.text()), QMMediaBulletInputView::kMaxLength);
    }
}

TEST_F(QMMediaBulletInputViewTest, ComposedTextIsAllowedWhileMarkedAndCutOnceCommitted) {
    field.setText(repeat("a", 49));
    field.setSelectedRange({49, 0});
    field.setMarkedText("zhong", {5, 0});
    EXPECT_EQ(field.text(), repeat("a", 49) + "zhong");
    field.setMarkedText("中文", {2, 0});
    field.unmarkText();
    bar->textFieldDidChange();  // the commit reports an edit
    EXPECT_EQ(field.text(), repeat("a", 49) + "中");
}

TEST_F(QMMediaBulletInputViewTest, SendReportsTheTextEvenWhenEmptyAndClearsTheField) {
    auto delegate = std::make_shared<BulletInputRecorder>();
    bar->setDelegate(delegate);
    typeAtEnd("加油");
    field.pressReturn();
    ASSERT_TRUE(field.becomeFirstResponder());
    field.pressReturn();
    EXPECT_EQ(delegate->messages, (std::vector<std::string>{"加油", ""}));
    EXPECT_EQ(field.text(), "");
    EXPECT_FALSE(field.isEditing());

    // The bar does not keep its delegate alive.
    std::weak_ptr<BulletInputRecorder> watch = delegate;
    delegate.reset();
    EXPECT_TRUE(watch.expired());
    ASSERT_TRUE(field.becomeFirstResponder());
    typeAtEnd("x");
    field.pressReturn();
    EXPECT_EQ(field.text(), "");
}

TEST_F(QMMediaBulletInputViewTest, LaysOutTheBarAcrossItsWidth) {
    bar->layoutSubviews();
    EXPECT_EQ(bar->cancelButton()->frame(), (ui::Rect{24, 21, 22, 22}));
    EXPECT_EQ(bar->sendButton()->frame(), (ui::Rect{948, 15.5, 66, 33}));
    EXPECT_EQ(bar->backgroundView()->frame(), (ui::Rect{70, 15.5, 868, 33}));
    EXPECT_EQ(bar->textField()->frame().origin.x, 78);
}

}  // namespace
