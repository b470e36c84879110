#pragma once
#include <cstddef>
#include <memory>

namespace ui {
class ViewController;
}
class PXContentView;

// Supplies the pages of a page area.
class PXContentViewDataSource {
public:
    virtual ~PXContentViewDataSource() = default;
    // The page for the index, or null.
    virtual std::shared_ptr<ui::ViewController> contentViewViewControllerForIndex(PXContentView& contentView,
                                                                                  size_t index) = 0;
};
