#pragma once
#include <string>

namespace ui {

// What a tab shows for its controller in a tab bar. Images are named
// resources; the selected one falls back to the normal one when empty.
class TabBarItem {
public:
    std::string title;
    std::string imageName;
    std::string selectedImageName;
    std::string badgeValue;
    int tag = 0;
    bool enabled = true;
};

}  // namespace ui
