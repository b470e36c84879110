#pragma once
#include <optional>
#include <string>

namespace mail {
class MailComposeViewControllerDelegate;
}
namespace ui {
class ViewController;
}

// The support mail of the log pages: the feedback facts as the body and the
// log text as a "text/plain" attachment under the log file's name.
class WNLogMail {
public:
    static constexpr const char* kNoAccountMessage = "请先前往系统邮件，设置好您的邮箱帐号和密码!";

    // Shows the no-account alert when mail cannot be sent, else presents the composer.
    static void rightBtnTouched(ui::ViewController& page, mail::MailComposeViewControllerDelegate* delegate,
                                const std::optional<std::string>& logString, const std::string& logName);
    static void displayMailPicker(ui::ViewController& page, mail::MailComposeViewControllerDelegate* delegate,
                                  const std::optional<std::string>& logString, const std::string& logName);

private:
    static bool canSendMail();
};
