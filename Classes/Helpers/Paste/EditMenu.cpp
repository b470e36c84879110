#include "Classes/Helpers/Paste/EditMenu.h"

#include <algorithm>

#include "platform/ui/View.h"

EditMenu& EditMenu::shared() {
    static EditMenu menu;
    return menu;
}

void EditMenu::setTargetRect(const ui::Rect& rect, ui::View* view) {
    targetRect_ = rect;
    targetView_ = view;
}

void EditMenu::setMenuVisible(bool visible, bool animated) {
    items_.clear();
    visible_ = false;
    responder_.reset();
    if (!visible) return;
    ui::View* first = ui::View::firstResponder();
    auto* responder = dynamic_cast<EditActionResponder*>(first);
    if (!responder) return;
    for (EditAction action : {EditAction::Cut, EditAction::Copy, EditAction::Paste, EditAction::Select,
                              EditAction::SelectAll, EditAction::Delete})
        if (responder->canPerformAction(action)) items_.push_back(action);
    visible_ = !items_.empty();
    if (visible_) responder_ = first->weak_from_this();
}

void EditMenu::pick(EditAction action) {
    if (!visible_ || std::find(items_.begin(), items_.end(), action) == items_.end()) return;
    std::shared_ptr<ui::View> view = responder_.lock();
    setMenuVisible(false, true);
    if (auto* responder = dynamic_cast<EditActionResponder*>(view.get())) responder->performAction(action);
}

void EditMenu::responderDidResign(const ui::View* view) {
    if (visible_ && view == responder_.lock().get()) setMenuVisible(false, true);
}

void EditMenu::resetForTesting() {
    setMenuVisible(false, false);
    targetView_ = nullptr;
    targetRect_ = {};
}
