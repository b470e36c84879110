#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/WNViewController.h"
#include "platform/mail/MailComposeViewController.h"

namespace ui {
class TextView;
}

// One log line in full; "反馈" mails only that line under the log file's name.
class WNLogDetailViewController : public WNViewController, public mail::MailComposeViewControllerDelegate {
public:
    WNLogDetailViewController(std::string logString, std::string logName);

    void viewDidLoad() override;
    const std::string& logString() const { return logString_; }
    const std::string& logName() const { return logName_; }
    std::shared_ptr<ui::TextView> textView() const { return textView_.lock(); }

    void rightBtnTouched();
    void mailComposeControllerDidFinish(mail::MailComposeViewController& controller, mail::MailComposeResult result,
                                        const std::optional<std::string>& error) override;

private:
    void initNavigationBar();
    void loadComponents();

    std::string logString_;
    std::string logName_;
    std::weak_ptr<ui::TextView> textView_;
};
