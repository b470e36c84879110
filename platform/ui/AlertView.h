#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/View.h"

namespace ui {

// The older alert: shown on its own over everything (no presenting
// controller), with a cancel button and other buttons that report their
// index to the delegate. Shown alerts are kept in visibleAlerts() until
// dismissed, so the application and tests can find them.
class AlertView : public View {
public:
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    // Non-owning; the delegate outlives the alert or clears itself.
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    // -1 without a cancel button.
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
    std::string buttonTitle(int index) const;
    int addButton(const std::string& title);

    void show();
    bool isVisible() const;
    // As if the user chose the button: the delegate hears of it, the alert goes.
    void clickButton(int index);
    // Goes away; the delegate hears only of the dismissal.
    void dismissWithClickedButtonIndex(int index, bool animated);

    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static void resetForTesting();

    void describe(std::vector<std::string>& words) const override;

private:
    std::string title_;
    std::string message_;
    AlertViewDelegate* delegate_;
    std::vector<std::string> buttonTitles_;
    bool hasCancel_;
};

}  // namespace ui
