#pragma once
#include <cstddef>
#include <memory>

namespace ui {
class Button;
}
class PXCategoryBar;

// Supplies the title items of a category bar.
class PXCategoryBarDatasource {
public:
    virtual ~PXCategoryBarDatasource() = default;
    virtual std::shared_ptr<ui::Button> categoryBarCategoryItemForIndex(PXCategoryBar& bar, size_t index) = 0;
};
