#pragma once
#include <optional>

#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/Color.h"

// The mail page of the feedback and log mails; it never rotates.
class QMMediaMailComposeViewController : public mail::MailComposeViewController {
public:
    bool shouldAutorotate() const override { return false; }

    // Colours of the page's navigation bar; unset leaves the platform's.
    void setTintColor(const ui::Color& color) { navigationBarTintColor_ = color; }
    std::optional<ui::Color> navigationBarTintColor() const { return navigationBarTintColor_; }
    void setNavigationBarBackgroundColor(const ui::Color& color) { navigationBarBackgroundColor_ = color; }
    std::optional<ui::Color> navigationBarBackgroundColor() const { return navigationBarBackgroundColor_; }

private:
    std::optional<ui::Color> navigationBarTintColor_;
    std::optional<ui::Color> navigationBarBackgroundColor_;
};
