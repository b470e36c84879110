#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace ui {

// The row of tab items of a tab bar controller. A tap on an item goes to
// the controller, which decides whether the selection changes.
class TabBar : public View {
public:
    using View::View;

    static constexpr double kHeight = 49;
    static constexpr size_t kNoSelection = static_cast<size_t>(-1);

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items) { items_ = std::move(items); }
    size_t selectedIndex() const { return selected_; }
    void setSelectedIndex(size_t index) { selected_ = index; }

    // A tap on item index (ignored for a disabled or missing item).
    void tapItem(size_t index);
    void setTapAction(std::function<void(size_t)> action) { tapAction_ = std::move(action); }

    void describe(std::vector<std::string>& words) const override;

private:
    std::vector<std::shared_ptr<TabBarItem>> items_;
    size_t selected_ = kNoSelection;
    std::function<void(size_t)> tapAction_;
};

}  // namespace ui
