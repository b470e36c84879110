#include <gtest/gtest.h>

#include "Classes/Helpers/Paste/EditMenu.h"
#include "Classes/Helpers/Paste/PXTextView.h"
#include "Classes/Helpers/Paste/Pasteboard.h"
#include "Classes/Helpers/Paste/WNPasteImageView.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Paste/WNPasteTextField.h"
#include "Classes/Helpers/Paste/WNPasteTextView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TouchSimulator.h"

namespace {

using ui::make;
using Items = std::vector<EditAction>;

class CopyableViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        foundation::RunLoop::main().resetForTesting();
        EditMenu::shared().resetForTesting();
        Pasteboard::generalPasteboard().setString(std::nullopt);
    }
    void TearDown() override {
        if (ui::View* first = ui::View::firstResponder()) first->resignFirstResponder();
        EditMenu::shared().resetForTesting();
        foundation::RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
    }
    template <typename V>
    std::shared_ptr<V> place(ui::Rect frame) {
        auto view = make<V>(frame);
        root->addSubview(view);
        return view;
    }

    std::shared_ptr<ui::View> root = make<ui::View>(ui::Rect{0, 0, 1024, 768});
    ui::TouchSimulator finger{root};
    EditMenu& menu = EditMenu::shared();
};

TEST_F(CopyableViewsTest, LabelLongPressOffersCopySelectAndSelectAllNeverPaste) {
    auto label = place<WNPasteLabel>({100, 100, 300, 40});
    label->setText("主队 vs 客队");
    Pasteboard::generalPasteboard().setString("clipboard");
    label->attachTapHandler();
    ASSERT_TRUE(finger.longPress({150, 120}));
    ASSERT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.menuItems(), (Items{EditAction::Copy, EditAction::Select, EditAction::SelectAll}));
    EXPECT_TRUE(label->isFirstResponder());
    EXPECT_FALSE(label->isEditing());  // the menu's focus starts no typing
    EXPECT_EQ(menu.targetView(), root.get());
    EXPECT_EQ(menu.targetRect(), label->frame());

    menu.pick(EditAction::SelectAll);
    EXPECT_FALSE(menu.isMenuVisible());
    label->handleTap();
    menu.pick(EditAction::Copy);
    EXPECT_EQ(WNPasteLabel::getPasteboardString(), "主队 vs 客队");
}

TEST_F(CopyableViewsTest, HideCopyNotificationClosesTheOpenMenu) {
    auto withMenu = place<WNPasteLabel>({0, 0, 200, 30});
    auto other = place<WNPasteLabel>({0, 50, 200, 30});
    withMenu->setText("description");
    other->setText("comment");
    other->setSelectedRange({0, 3});
    withMenu->handleTap();
    ASSERT_TRUE(menu.isMenuVisible());

    foundation::NotificationCenter::defaultCenter().post(kUINotificationForHideCopy);
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_FALSE(withMenu->isFirstResponder());
    EXPECT_EQ(other->selectedRange(), (ui::TextRange{0, 3}));  // a label without the menu keeps its state
}

TEST_F(CopyableViewsTest, LabelSetUp) {
    WNPasteLabel label;
    EXPECT_FALSE(label.isEditable());
    EXPECT_FALSE(label.isScrollEnabled());
    EXPECT_TRUE(label.isUserInteractionEnabled());
    EXPECT_EQ(label.textContainerInset(), ui::EdgeInsets{});
    EXPECT_EQ(label.contentInset(), (ui::EdgeInsets{0, -4, 0, 4}));
    EXPECT_TRUE(label.gestureRecognizers().empty());

    ui::Font font = ui::Font::systemFont(14);
    ui::Size one = WNPasteLabel::suitSizeWithContent("short", 300, font);
    ui::Size many = WNPasteLabel::suitSizeWithContent(std::string(400, 'w'), 300, font);
    EXPECT_GT(many.height, one.height * 3);
    label.setFont(font);
    label.setText("short");
    EXPECT_EQ(label.suitSizeWidthWidth(300), one);
}

TEST_F(CopyableViewsTest, EmptyTextViewsOfferOnlyPaste) {
    auto textView = place<WNPasteTextView>({0, 0, 300, 100});
    auto field = place<WNPasteTextField>({0, 200, 300, 30});
    Pasteboard::generalPasteboard().setString("粘贴");
    for (EditAction action : {EditAction::Cut, EditAction::Copy, EditAction::Select, EditAction::SelectAll})
        EXPECT_FALSE(textView->canPerformAction(action) || field->canPerformAction(action));
    EXPECT_TRUE(textView->canPerformAction(EditAction::Paste));
    EXPECT_TRUE(field->canPerformAction(EditAction::Paste));

    ASSERT_TRUE(finger.longPress({100, 50}));  // the text view has its long press from the start
    ASSERT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.menuItems(), Items{EditAction::Paste});
    menu.pick(EditAction::Paste);
    EXPECT_EQ(textView->text(), "粘贴");

    // With text, the text view's own rules apply.
    textView->setSelectedRange({0, 1});
    EXPECT_TRUE(textView->canPerformAction(EditAction::Copy));
    EXPECT_TRUE(textView->canPerformAction(EditAction::SelectAll));
}

TEST_F(CopyableViewsTest, ImageViewOffersCopy) {
    auto image = place<WNPasteImageView>({500, 500, 100, 100});
    EXPECT_TRUE(image->isUserInteractionEnabled());
    ASSERT_TRUE(finger.longPress({550, 550}));
    EXPECT_EQ(menu.menuItems(), Items{EditAction::Copy});
    EXPECT_EQ(menu.targetRect(), image->frame());
}

TEST_F(CopyableViewsTest, PlaceholderFollowsTyping) {
    auto input = place<PXTextView>({0, 0, 300, 40});
    EXPECT_TRUE(input->showPlaceholder());
    input->setPlaceholder("说点什么");
    input->displayIfNeeded();
    EXPECT_EQ(input->drawnPlaceholder(), "说点什么");

    ASSERT_TRUE(input->becomeFirstResponder());
    input->insertText("a");
    EXPECT_FALSE(input->showPlaceholder());
    input->displayIfNeeded();
    EXPECT_EQ(input->drawnPlaceholder(), std::nullopt);
    input->deleteBackward();
    EXPECT_TRUE(input->showPlaceholder());

    input->setText("set by code");  // not typing: no change
    EXPECT_TRUE(input->showPlaceholder());

    ui::Rect caret = input->caretRectForPosition(0);
    EXPECT_DOUBLE_EQ(caret.size.width, 1);
    EXPECT_DOUBLE_EQ(caret.size.height, 14);
    EXPECT_DOUBLE_EQ(caret.maxY(), input->textContainerInset().top + input->font().lineHeight());
}

}  // namespace
