#pragma once
#include <memory>
#include <vector>

#include "Classes/Helpers/Paste/EditActionResponder.h"
#include "platform/ui/Geometry.h"

namespace ui {
class View;
}

// The shared edit menu (one for the application, main thread only). It
// offers the actions that the first responder can perform when it is shown,
// points at a rectangle of a view, and closes when an action is picked or
// its responder resigns.
class EditMenu {
public:
    static EditMenu& shared();

    // rect is in view's coordinates.
    void setTargetRect(const ui::Rect& rect, ui::View* view);
    // Showing needs a first responder that answers edit actions and offers
    // at least one; otherwise the menu stays closed.
    void setMenuVisible(bool visible, bool animated);
    bool isMenuVisible() const { return visible_; }
    const std::vector<EditAction>& menuItems() const { return items_; }
    ui::View* targetView() const { return targetView_; }
    const ui::Rect& targetRect() const { return targetRect_; }

    // The user picks an item: the responder performs it and the menu closes.
    void pick(EditAction action);
    // Responders call this when they stop being first responder.
    void responderDidResign(const ui::View* view);

    void resetForTesting();

private:
    bool visible_ = false;
    std::vector<EditAction> items_;
    ui::Rect targetRect_;
    ui::View* targetView_ = nullptr;
    std::weak_ptr<ui::View> responder_;
};
