#include "Classes/Helpers/Paste/WNPasteTextView.h"

#include "Classes/Helpers/Paste/EditMenu.h"
#include "Classes/Helpers/Paste/TextEditActions.h"
#include "Classes/Helpers/Paste/WNPasteMenu.h"

WNPasteTextView::WNPasteTextView(const ui::Rect& frame) : ui::TextView(frame) {
    setUserInteractionEnabled(true);
    attachTapHandler();
}

WNPasteTextView::~WNPasteTextView() { EditMenu::shared().responderDidResign(this); }

void WNPasteTextView::attachTapHandler() { WNPasteMenu::attachTapHandler(*this); }

void WNPasteTextView::handleTap() { WNPasteMenu::handleTap(*this); }

std::optional<std::string> WNPasteTextView::getPasteboardString() { return Pasteboard::generalPasteboard().string(); }

bool WNPasteTextView::canPerformAction(EditAction action) const {
    return TextEditActions::canPerformPastingWhenEmpty(*this, action, isEditable());
}

void WNPasteTextView::performAction(EditAction action) { TextEditActions::perform(*this, action, isEditable()); }

bool WNPasteTextView::resignFirstResponder() {
    bool resigned = ui::TextView::resignFirstResponder();
    if (resigned) EditMenu::shared().responderDidResign(this);
    return resigned;
}
