#include "platform/ui/TabBar.h"

namespace ui {

void TabBar::tapItem(size_t index) {
    if (index >= items_.size() || !items_[index]->enabled || !tapAction_) return;
    auto action = tapAction_;
    action(index);
}

void TabBar::describe(std::vector<std::string>& words) const {
    View::describe(words);
    if (selected_ < items_.size()) words.push_back("selected=\"" + items_[selected_]->title + "\"");
}

}  // namespace ui
