#include "Classes/Helpers/Paste/WNPasteMenu.h"

#include "Classes/Helpers/Paste/EditMenu.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/View.h"

void WNPasteMenu::attachTapHandler(ui::View& view) {
    ui::View* raw = &view;
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    // The recogniser lives in the view, so the view outlives its actions.
    press->addTarget(raw, [raw](ui::GestureRecognizer& recognizer) {
        if (recognizer.state() == ui::GestureState::Began) handleTap(*raw);
    });
    view.addGestureRecognizer(press);
}

void WNPasteMenu::handleTap(ui::View& view) {
    view.becomeFirstResponder();
    EditMenu& menu = EditMenu::shared();
    if (menu.isMenuVisible()) menu.setMenuVisible(false, true);
    menu.setTargetRect(view.frame(), view.superview());
    menu.setMenuVisible(true, true);
}
