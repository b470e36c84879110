#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class ViewController;
}  // namespace ui
class PXMagicView;

// Supplies the titles, title items and pages of a paging container.
class PXMagicViewDataSource {
public:
    virtual ~PXMagicViewDataSource() = default;
    // The category titles, one page per title.
    virtual std::vector<std::string> categoryNamesForMagicView(PXMagicView& magicView) = 0;
    // The title item for the index; normally first asks
    // dequeueReusableCatItemWithIdentifier. The container sets its title.
    virtual std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& magicView, size_t index) = 0;
    // The page for the index; normally first asks
    // dequeueReusableViewControllerWithIdentifier, then configures the page.
    virtual std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& magicView,
                                                                                size_t index) = 0;
};
