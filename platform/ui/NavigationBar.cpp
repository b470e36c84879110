#include "platform/ui/NavigationBar.h"

#include "platform/ui/Image.h"

namespace ui {

namespace {

std::shared_ptr<Image>& sharedBackgroundImage() {
    static std::shared_ptr<Image> image;
    return image;
}

}  // namespace

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) { items_ = std::move(items); }

std::shared_ptr<NavigationItem> NavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

bool NavigationBar::showsBackButton() const {
    auto top = topItem();
    return backItem() && !top->hidesBackButton() && top->leftBarButtonItems().empty();
}

std::string NavigationBar::backButtonTitle() const {
    if (!showsBackButton()) return {};
    auto back = backItem();
    if (back->backBarButtonItem()) return back->backBarButtonItem()->title();
    return back->title();
}

void NavigationBar::tapBackButton() {
    if (!showsBackButton() || !backAction_) return;
    auto action = backAction_;
    action();
}

std::shared_ptr<Image> NavigationBar::backgroundImage() const {
    return backgroundImage_ ? backgroundImage_ : sharedBackgroundImage();
}

std::shared_ptr<Image> NavigationBar::appearanceBackgroundImage() { return sharedBackgroundImage(); }

void NavigationBar::setAppearanceBackgroundImage(std::shared_ptr<Image> image) {
    sharedBackgroundImage() = std::move(image);
}

void NavigationBar::describe(std::vector<std::string>& words) const {
    View::describe(words);
    if (auto background = backgroundImage()) words.push_back("background=" + background->description());
    auto top = topItem();
    if (top && !top->title().empty()) words.push_back("title=\"" + top->title() + "\"");
    if (showsBackButton()) words.push_back("back=\"" + backButtonTitle() + "\"");
}

}  // namespace ui
