#pragma once
#include <functional>
#include <memory>
#include <string>

namespace ui {

enum class AlertActionStyle { Default, Cancel, Destructive };

// One button of an alert controller; the handler runs once the alert has
// been dismissed.
class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;

    AlertAction(std::string title, AlertActionStyle style, Handler handler = nullptr)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    void run() {
        if (handler_) handler_(*this);
    }

private:
    std::string title_;
    AlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
};

}  // namespace ui
