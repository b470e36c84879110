#pragma once
#include <optional>

#include "platform/ui/Control.h"

namespace ui {

// A row of page dots. A tap right of the current dot goes one page on, left
// of it one page back, sending ValueChanged.
class PageControl : public Control {
public:
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;
    static constexpr double kHeight = 37;

    using Control::Control;

    int numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return currentPage_; }
    // Clamped to the pages; sends no event.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool on);
    std::optional<Color> pageIndicatorTintColor() const { return pageTint_; }
    void setPageIndicatorTintColor(std::optional<Color> color) { pageTint_ = color; }
    std::optional<Color> currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> color) { currentTint_ = color; }

    Size sizeForNumberOfPages(int pages) const;
    // The centre of a dot, in the control's coordinates.
    Point dotCenter(int page) const;

    Size sizeThatFits(Size size) const override { return sizeForNumberOfPages(numberOfPages_); }
    Size intrinsicContentSize() const override { return sizeForNumberOfPages(numberOfPages_); }
    void describe(std::vector<std::string>& words) const override;

protected:
    void endTracking(const Touch& touch) override;

private:
    void updateVisibility();

    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    std::optional<Color> pageTint_;
    std::optional<Color> currentTint_;
};

}  // namespace ui
