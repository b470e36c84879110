#pragma once
#include <string>

namespace ui {
class PanGestureRecognizer;
class ViewController;
}  // namespace ui

// What the paging container adds to every view controller: the reuse
// identifier of the page cache, the way to find the nearest host, and the
// forwarding of a host's appearance to its current page.
class ViewControllerMagic {
public:
    // The identifier under which the page cache keeps the controller; empty
    // when it has none.
    static std::string reuseIdentifier(const ui::ViewController& controller);
    static void setReuseIdentifier(ui::ViewController& controller, const std::string& identifier);

    // The nearest ancestor, starting with the parent, that hosts a paging
    // container (adopts PXExtensionProtocal); null when there is none.
    static ui::ViewController* magicController(const ui::ViewController& controller);
    // Hands a pan that began on the page (a web page that does not scroll
    // sideways) to the nearest host's container, which switches pages.
    static void forwardPanToHost(const ui::ViewController& page, ui::PanGestureRecognizer& recognizer);

    // Once per process: after each appearance method of a host that forwards
    // by hand, its current page gets the matching transition call. Every other
    // controller keeps the platform's behaviour.
    static void installAppearanceForwarding();
};
