#pragma once

namespace ui {
class View;
}

// The long-press road to the shared edit menu that the copyable views share.
class WNPasteMenu {
public:
    // Adds a long-press recogniser whose action is handleTap.
    static void attachTapHandler(ui::View& view);
    // Makes the view first responder and shows the menu over its frame.
    static void handleTap(ui::View& view);
};
