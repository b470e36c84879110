// Failures of the player object turned into error identifiers after a check
// of the network, the error view's retry and continue, and the feedback
// mail with the play's technical facts and the kit's logs.
#include <nlohmann/json.hpp>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDailyLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerFeedback.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerProbe.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaMailComposeViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpResult.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/AlertView.h"

namespace {

// The error view's identifier for a failure of the player object, once the
// network is known to be there; none for the engine's warning, which plays on.
std::optional<long> errorIdentifierForPlayerCode(long code) {
    switch (code) {
        case QMMediaPlayer::kErrorItemFailed: return QMMediaPlayerViewController::kErrorItemFailed;
        case QMMediaPlayer::kErrorPlayerFailed: return QMMediaPlayerViewController::kErrorPlayerFailed;
        case QMMediaPlayer::kRvnCodeRefused: return QMMediaPlayerViewController::kErrorEngineRefused;
        case QMMediaPlayer::kRvnCodeWarning: return std::nullopt;
        default: return QMMediaPlayerViewController::kErrorPlayerOther;
    }
}

// A value of a node as the mail shows it.
std::string nodeText(const nlohmann::json& node, const char* key) {
    auto found = node.find(key);
    if (found == node.end() || found->is_null()) return "(null)";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

void showMailAlert(const char* message) { std::make_shared<ui::AlertView>("", message, nullptr, "确定")->show(); }

}  // namespace

// ---- a failure of the player object

void QMMediaPlayerViewController::didBecomeInvalidWithError(QMMediaPlayer& player, const net::Error& error) {
    onMainFor(player, [error](QMMediaPlayerViewController& self) {
        self.followPlayersStreamItem();
        self.probeNetworkAfterFailure(error);
    });
}

void QMMediaPlayerViewController::probeNetworkAfterFailure(const net::Error& error) {
    std::weak_ptr<QMMediaPlayer> failed = mediaPlayer_;
    const std::string url = net::ServiceHosts::shared().get(net::ServiceHost::StreamScheduling) + kServerTimePath;
    // Only whether the service can be reached matters, not what it says.
    QMMediaPlayerProbe(url, kProbeTimeout, [weak = weakSelf(), failed, error](const net::HttpResult& result) {
        const bool reachable = !result.error;
        foundation::RunLoop::main().post([weak, failed, error, reachable] {
            auto self = weak.lock();
            auto player = failed.lock();
            // A new start meanwhile has its own player; the old failure is history.
            if (!self || !player || player != self->mediaPlayer_) return;
            const auto identifier = reachable ? errorIdentifierForPlayerCode(error.code) : kErrorNotReachable;
            if (identifier)
                self->handleWithErrorState(*identifier, error);
            else
                self->showTipsViewWithText(kSwitchedToSmoothTipText);
        });
    });
}

// ---- retry and continue

void QMMediaPlayerViewController::mediaPlayerErrorViewShouldRetryToPlay() {
    if (playRequest_) {
        resumeToPlayRequest(playRequest_);
        return;
    }
    notify(QMMediaViewControllerDelegate::Callback::DidClickOnRetryButton,
           &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidClickOnRetryButton);
}

void QMMediaPlayerViewController::mediaPlayerErrorViewShouldContinueToPlay() {
    if (!playRequest_) return;
    dismisswwanWarningView();
    isIgnoreWWAN_ = true;
    // Paused is where the warning stopped a running play: the same player goes on.
    if (currentMediaPlayerState_ == QMMediaPlayerStatePaused && mediaPlayer_) {
        isManMadePause_ = false;
        isAddtionView_ = false;
        mediaPlayer_->play();
        return;
    }
    isClickOnIgnorWWAN_ = true;
    resumeToPlayRequest(playRequest_);
}

void QMMediaPlayerViewController::resumeToPlayRequest(const std::shared_ptr<QMMediaPlayRequest>& request) {
    switch (request->type) {
        case QMMediaStreamTypeLive:
            // A viewer who was behind the live edge goes back to the same distance.
            if (currentStreamItem_ && currentStreamItem_->liveStartTime() && timeshiftSeekToTime_ >= 1)
                shiftAgain(float(timeshiftSeekToTime_));
            else
                startToPlay(request);
            break;
        case QMMediaStreamTypeStation: startToPlay(request); break;
        case QMMediaStreamTypeVOD: startToPlay(request, currentPlaybackTime()); break;
        default: break;
    }
}

void QMMediaPlayerViewController::shiftAgain(float secondsBehindLive) {
    // A new start stops the old player's stream; a shift to where the last
    // one failed stops it too, or the engine would answer with the failure
    // it keeps instead of asking the scheduler again.
    if (mediaPlayer_) mediaPlayer_->stopStream();
    seekToTimeShiftPostion(secondsBehindLive);
}

// ---- the feedback mail

std::optional<std::string> QMMediaPlayerViewController::integrateWithData(
    const std::optional<std::string>& stateAnswer) const {
    if (!stateAnswer) return std::nullopt;
    const auto answer = nlohmann::json::parse(*stateAnswer, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    const auto gslb = answer.find("gslbData");
    if (gslb == answer.end() || !gslb->is_object()) return std::nullopt;
    const auto nodes = gslb->find("nodelist");
    if (nodes == gslb->end() || !nodes->is_array()) return std::nullopt;
    std::string text;
    if (playRequest_ && !playRequest_->resourceName.empty()) text += "播放标题:" + playRequest_->resourceName + "<br>";
    text += "CDN信息:<br>";
    for (const auto& node : *nodes) {
        if (!node.is_object()) continue;
        text += "节点地区:" + nodeText(node, "name") + " <br> 播放级别:" + nodeText(node, "playlevel") +
                " <br> 切片时长:" + nodeText(node, "slicetime") + " <br>";
    }
    return text;
}

void QMMediaPlayerViewController::mediaPlayerErrorViewClickOnFeedBack() {
    if (!QMMediaMailComposeViewController::canSendMail()) {
        showMailAlert(kNoMailAccountMessage);
        return;
    }
    // One mail at a time: a second tap while the facts are gathered does nothing.
    if (isPreparingFeedback_ || isMailViewControler_) return;
    isPreparingFeedback_ = true;
    std::map<std::string, std::string> facts{
        {QMMediaPlayerFeedback::kCDNInfoKey,
         integrateWithData(schedulingResult_).value_or(QMMediaPlayerFeedback::kNotAvailable)}};
    if (auto code = foundation::UserDefaults::standard().optionalStringForKey(kRVNInfoKey))
        facts[QMMediaPlayerFeedback::kRVNCodeKey] = *code;
    std::optional<std::string> schedulingURL;
    if (currentStreamItem_) schedulingURL = currentStreamItem_->preferredSchedulingStreamURL();
    // The network facts take up to about 3 seconds; the page keeps running meanwhile.
    QMMediaPlayerFeedback::feedbackWithSchedulingUri(
        schedulingURL, std::move(facts), [weak = weakSelf()](std::shared_ptr<QMMediaPlayerFeedback> report) {
            if (auto self = weak.lock()) self->presentFeedbackMail(*report);
        });
}

void QMMediaPlayerViewController::presentFeedbackMail(const QMMediaPlayerFeedback& report) {
    isPreparingFeedback_ = false;
    auto composer = std::make_shared<QMMediaMailComposeViewController>();
    composer->setMailComposeDelegate(this);
    composer->setSubject("反馈来自 `" + foundation::Device::current().name + "`");
    composer->setToRecipients(report.mailRecipients());
    composer->setMessageBody(report.feedbackEmailContent().value_or(""), true);
    composer->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    if (auto settings = QMMediaPlayerInfrastructureContext::settings())
        for (const auto& log : QMMediaPlayerDailyLog::mailAttachments(settings->logMessageFileDirectoryPath))
            composer->addAttachmentData(log.text, "text/plain", log.fileName);
    // The application's other video pages stop theirs while the mail is up.
    if (isHD()) foundation::NotificationCenter::defaultCenter().post(kAddtionViewNotification);
    presentViewController(composer, true, [weak = weakSelf()] {
        if (auto self = weak.lock()) self->isMailViewControler_ = true;
    });
}

void QMMediaPlayerViewController::mailComposeControllerDidFinish(mail::MailComposeViewController& controller,
                                                                 mail::MailComposeResult,
                                                                 const std::optional<std::string>&) {
    controller.dismissViewController(true, [weak = weakSelf()] {
        if (auto self = weak.lock()) self->isMailViewControler_ = false;
    });
}
