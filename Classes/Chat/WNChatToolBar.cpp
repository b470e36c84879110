#include "Classes/Chat/WNChatToolBar.h"

#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Comment/WNCommentText.h"
#include "Classes/Helpers/Paste/PXTextView.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Utf8.h"

using chatmeasures::H;
using chatmeasures::W;

namespace {
const char* const kBorderColour = "#d2d2d2";

void roundBox(ui::View& view) {
    view.layer().setBorderWidth(0.5);
    view.layer().setBorderColor(WNUtitiesMethod::colorWithHexColorString(kBorderColour));
    view.layer().setCornerRadius(5);
    view.layer().setMasksToBounds(true);
}
}  // namespace

WNChatToolBar::WNChatToolBar(const ui::Rect& frame)
    : ui::View(frame),
      textView_(std::make_shared<PXTextView>()),
      phraseItem_(std::make_shared<ui::Button>()),
      separatorView_(std::make_shared<ui::View>()) {
    textView_->setFont(ui::Font::systemFont(15));
    textView_->setReturnKeyType(ui::ReturnKeyType::Send);
    textView_->setEnablesReturnKeyAutomatically(true);
    textView_->setDelegate(this);
    roundBox(*textView_);
    phraseItem_->setImage(ui::Image::named("live_chat_bt_normal"));
    phraseItem_->setImage(ui::Image::named("live_chat_bt_clic"), ui::ControlState::Highlighted);
    phraseItem_->setImage(ui::Image::named("live_chat_bt_clic"), ui::ControlState::Selected);
    roundBox(*phraseItem_);
    separatorView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(kBorderColour));
    addSubview(textView_);
    addSubview(phraseItem_);
    addSubview(separatorView_);
}

void WNChatToolBar::hideKeyboard() {
    if (textView_->isFirstResponder()) textView_->resignFirstResponder();
}

bool WNChatToolBar::checkNetworkStatus() {
    if (WNGlobleVariate::sharedInstance().networkStatus() != 0) return true;
    WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    return false;
}

// Without network the line stays in the input; otherwise the pane gets it
// as typed (it trims and refuses blank lines itself) and the input clears.
void WNChatToolBar::sendAction() {
    if (!checkNetworkStatus()) return;
    const std::string text = textView_->text();
    if (auto owner = delegate.lock()) owner->toolBarSendMessage(*this, text);
    textView_->setText("");
}

bool WNChatToolBar::textViewShouldChangeText(ui::TextView& view, ui::TextRange range, const std::string& replacement) {
    if (view.markedTextRange()) return true;
    if (replacement == "\n") {
        sendAction();
        return false;
    }
    const std::string& text = view.text();
    if (WNCommentText::utf16Length(text) > kMaxUnits) return false;
    const size_t end = WNCommentText::utf16Offset(text, range.end());
    if (end == kMaxUnits && !replacement.empty()) return false;
    return end <= kMaxUnits;
}

// An accepted change moves the caret, which is a selection change too.
void WNChatToolBar::textViewDidChange(ui::TextView& view) { textViewDidChangeSelection(view); }

// Cuts an insertion or a finished composition back to the limit; a cut
// never leaves half a character.
void WNChatToolBar::textViewDidChangeSelection(ui::TextView& view) {
    if (view.markedTextRange()) return;
    if (WNCommentText::utf16Length(view.text()) <= kMaxUnits) return;
    view.setText(WNCommentText::prefixFitting(view.text(), kMaxUnits));
}

void WNChatToolBar::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    separatorView_->setFrame({0, 0, size.width, H(0.5)});
    const double buttonWidth = 45, boxHeight = 36, top = (size.height - boxHeight) / 2;
    phraseItem_->setFrame({size.width - W(12) - buttonWidth, top, buttonWidth, boxHeight});
    textView_->setFrame({W(12), top, phraseItem_->frame().origin.x - W(12) - W(12), boxHeight});
}
