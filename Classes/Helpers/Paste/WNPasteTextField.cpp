#include "Classes/Helpers/Paste/WNPasteTextField.h"

#include "Classes/Helpers/Paste/EditMenu.h"
#include "Classes/Helpers/Paste/TextEditActions.h"
#include "Classes/Helpers/Paste/WNPasteMenu.h"

WNPasteTextField::WNPasteTextField(const ui::Rect& frame) : ui::TextField(frame) {}

WNPasteTextField::~WNPasteTextField() { EditMenu::shared().responderDidResign(this); }

void WNPasteTextField::attachTapHandler() {
    setUserInteractionEnabled(true);
    WNPasteMenu::attachTapHandler(*this);
}

void WNPasteTextField::handleTap() { WNPasteMenu::handleTap(*this); }

std::optional<std::string> WNPasteTextField::getPasteboardString() { return Pasteboard::generalPasteboard().string(); }

bool WNPasteTextField::canPerformAction(EditAction action) const {
    return TextEditActions::canPerformPastingWhenEmpty(*this, action, isEnabled());
}

void WNPasteTextField::performAction(EditAction action) { TextEditActions::perform(*this, action, isEnabled()); }

bool WNPasteTextField::resignFirstResponder() {
    bool resigned = ui::TextField::resignFirstResponder();
    if (resigned) EditMenu::shared().responderDidResign(this);
    return resigned;
}
