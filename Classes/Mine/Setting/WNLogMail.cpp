#include "Classes/Mine/Setting/WNLogMail.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerFeedback.h"
#include "platform/foundation/Device.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/AlertView.h"

bool WNLogMail::canSendMail() {
    if (mail::MailComposeViewController::canSendMail()) return true;
    std::make_shared<ui::AlertView>("", kNoAccountMessage, nullptr, "确定")->show();
    return false;
}

void WNLogMail::rightBtnTouched(ui::ViewController& page, mail::MailComposeViewControllerDelegate* delegate,
                                const std::optional<std::string>& logString, const std::string& logName) {
    if (canSendMail()) displayMailPicker(page, delegate, logString, logName);
}

void WNLogMail::displayMailPicker(ui::ViewController& page, mail::MailComposeViewControllerDelegate* delegate,
                                  const std::optional<std::string>& logString, const std::string& logName) {
    if (!canSendMail()) return;
    std::weak_ptr<ui::ViewController> weakPage = page.weak_from_this();
    // The network facts take a moment to gather; the page keeps running meanwhile.
    QMMediaPlayerFeedback::feedbackWithSchedulingUri(
        std::string(), {{QMMediaPlayerFeedback::kCDNInfoKey, QMMediaPlayerFeedback::kNotAvailable}},
        [weakPage, delegate, logString, logName](std::shared_ptr<QMMediaPlayerFeedback> feedback) {
            auto page = weakPage.lock();
            if (!page) return;
            auto composer = std::make_shared<mail::MailComposeViewController>();
            composer->setMailComposeDelegate(delegate);
            composer->setSubject("反馈来自`" + foundation::Device::current().name + "`");
            composer->setToRecipients(feedback->mailRecipients());
            composer->setMessageBody(feedback->feedbackEmailContent().value_or(""), true);
            composer->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
            if (logString && !logString->empty()) composer->addAttachmentData(*logString, "text/plain", logName);
            page->presentViewController(composer, true);
        });
}
