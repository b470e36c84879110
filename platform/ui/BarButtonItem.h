#pragma once
#include <functional>
#include <memory>
#include <string>

namespace ui {

class View;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// A button on a navigation bar: a title, a named image or a custom view,
// with an action run when it is tapped.
class BarButtonItem {
public:
    using Action = std::function<void()>;

    BarButtonItem() = default;
    BarButtonItem(std::string title, BarButtonItemStyle style, Action action);
    explicit BarButtonItem(std::shared_ptr<View> customView);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    const std::string& imageName() const { return imageName_; }
    void setImageName(const std::string& name) { imageName_ = name; }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style) { style_ = style; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); }
    void setAction(Action action) { action_ = std::move(action); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // A tap: runs the action when the item is enabled and has one.
    void tap() const;

private:
    std::string title_;
    std::string imageName_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::shared_ptr<View> customView_;
    Action action_;
    bool enabled_ = true;
    int tag_ = 0;
};

}  // namespace ui
