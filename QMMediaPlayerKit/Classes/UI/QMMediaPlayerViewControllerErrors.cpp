// The error view's retry and continue, and the feedback mail. For now retry
// starts the request again and continue accepts the mobile network.
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"

void QMMediaPlayerViewController::mediaPlayerErrorViewShouldRetryToPlay() {
    if (!playRequest_) {
        notify(QMMediaViewControllerDelegate::Callback::DidClickOnRetryButton,
               &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidClickOnRetryButton);
        return;
    }
    startToPlay(playRequest_);
}

void QMMediaPlayerViewController::mediaPlayerErrorViewShouldContinueToPlay() {
    isIgnoreWWAN_ = true;
    isClickOnIgnorWWAN_ = true;
    dismisswwanWarningView();
    startToPlay(playRequest_);
}

void QMMediaPlayerViewController::mediaPlayerErrorViewClickOnFeedBack() {}

void QMMediaPlayerViewController::mailComposeControllerDidFinish(mail::MailComposeViewController& controller,
                                                                 mail::MailComposeResult,
                                                                 const std::optional<std::string>&) {
    controller.dismissViewController(true);
}
