#pragma once
#include <cstddef>

namespace ui {
class ViewController;
}
class PXMagicView;

// What a paging container tells its delegate; every method is optional.
class PXMagicViewDelegate {
public:
    virtual ~PXMagicViewDelegate() = default;
    // The page became the current page.
    virtual void magicViewViewControllerDidAppeare(PXMagicView& magicView, ui::ViewController& page, size_t index) {}
    // The page stopped being the current page.
    virtual void magicViewViewControllerDidDisappeare(PXMagicView& magicView, ui::ViewController& page, size_t index) {}
    // A title was tapped (before any switch, also for the current title).
    virtual void magicViewDidSelectedItemAtIndex(PXMagicView& magicView, size_t index) {}
};
