#pragma once
#include <cstddef>

class PXCategoryBar;

// Told when a title of the category bar is tapped.
class PXCagetoryBarDelegate {
public:
    virtual ~PXCagetoryBarDelegate() = default;
    virtual void categoryBarDidSelectedItemAtIndex(PXCategoryBar& bar, size_t index) {}
};
