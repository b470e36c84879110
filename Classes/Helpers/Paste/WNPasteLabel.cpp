#include "Classes/Helpers/Paste/WNPasteLabel.h"

#include <limits>

#include "Classes/Helpers/Paste/EditMenu.h"
#include "Classes/Helpers/Paste/Pasteboard.h"
#include "Classes/Helpers/Paste/TextEditActions.h"
#include "Classes/Helpers/Paste/WNPasteMenu.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"

namespace {
// Horizontal content inset, design points: the text sits 4 further left.
constexpr double kSideInset = 4;
}  // namespace

WNPasteLabel::WNPasteLabel() { initNecessary(); }

WNPasteLabel::WNPasteLabel(const ui::Rect& frame) : ui::TextView(frame) { initNecessary(); }

WNPasteLabel::~WNPasteLabel() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EditMenu::shared().responderDidResign(this);
}

void WNPasteLabel::initNecessary() {
    setUserInteractionEnabled(true);
    setEditable(false);
    scrollEnabled_ = false;
    setTextContainerInset({});
    contentInset_ = {0, -ui::wScale(kSideInset), 0, ui::wScale(kSideInset)};
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kUINotificationForHideCopy, nullptr, [this](const foundation::Notification&) { resignFirstResponder(); });
}

ui::Size WNPasteLabel::suitSizeWithContent(const std::string& text, double width, const ui::Font& font) {
    WNPasteLabel label;
    label.setFont(font);
    label.setText(text);
    return label.suitSizeWidthWidth(width);
}

ui::Size WNPasteLabel::suitSizeWidthWidth(double width) const {
    return sizeThatFits({width, std::numeric_limits<float>::max()});
}

void WNPasteLabel::attachTapHandler() { WNPasteMenu::attachTapHandler(*this); }

void WNPasteLabel::handleTap() { WNPasteMenu::handleTap(*this); }

std::optional<std::string> WNPasteLabel::getPasteboardString() { return Pasteboard::generalPasteboard().string(); }

bool WNPasteLabel::canPerformAction(EditAction action) const {
    return action == EditAction::Copy || action == EditAction::Select || action == EditAction::SelectAll;
}

void WNPasteLabel::performAction(EditAction action) {
    if (action == EditAction::Copy || action == EditAction::Select || action == EditAction::SelectAll ||
        action == EditAction::Paste)
        TextEditActions::perform(*this, action, isEditable());
}

bool WNPasteLabel::becomeFirstResponder() { return ui::View::becomeFirstResponder(); }

bool WNPasteLabel::resignFirstResponder() {
    bool wasFirst = isFirstResponder();
    bool resigned = ui::TextView::resignFirstResponder();
    if (wasFirst && resigned) {
        setSelectedRange({selectedRange().end(), 0});
        EditMenu::shared().responderDidResign(this);
    }
    return resigned;
}
