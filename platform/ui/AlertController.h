#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertAction.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Button;
class TextField;

enum class AlertControllerStyle { ActionSheet, Alert };

// A modal alert or action sheet: a title, a message, text fields (alerts
// only) and one button per action, presented like any controller. Choosing
// an action dismisses the alert and then runs the action's handler.
class AlertController : public ViewController {
public:
    static constexpr double kAlertWidth = 270;
    static constexpr double kButtonHeight = 44;

    AlertController(std::string title, std::string message, AlertControllerStyle style);

    const std::string& alertTitle() const { return title_; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    AlertControllerStyle preferredStyle() const { return style_; }

    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    // The configure call sees the field before it shows.
    void addTextField(const std::function<void(TextField&)>& configure = nullptr);
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

    // Chooses the action as the user would; false for an unknown title or a
    // disabled action.
    bool chooseAction(const std::string& title);
    void chooseAction(const std::shared_ptr<AlertAction>& action);

    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<Button> makeButton(const std::shared_ptr<AlertAction>& action);

    std::string title_;
    std::string message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<TextField>> textFields_;
    bool chosen_ = false;
};

}  // namespace ui
