#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerFeedback.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDailyLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMNetworkCondition.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/PlistSerialization.h"

namespace {

std::string replacingEvery(std::string text, const std::string& placeholder, const std::string& value) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

}  // namespace

void QMMediaPlayerFeedback::feedbackWithSchedulingUri(const std::optional<std::string>& schedulingUri,
                                                      std::map<std::string, std::string> cdnInfo,
                                                      Completion completion) {
    QMNetworkCondition::capture([schedulingUri, cdnInfo = std::move(cdnInfo), completion = std::move(completion)](
                                    std::shared_ptr<const QMNetworkCondition> condition) {
        completion(std::make_shared<QMMediaPlayerFeedback>(schedulingUri, cdnInfo, std::move(condition)));
    });
}

QMMediaPlayerFeedback::QMMediaPlayerFeedback(const std::optional<std::string>& schedulingUri,
                                             std::map<std::string, std::string> cdnInfo,
                                             std::shared_ptr<const QMNetworkCondition> networkCondition)
    : QMMediaPlayerFeedback(schedulingUri, std::move(cdnInfo), std::move(networkCondition),
                            foundation::Bundle::main()) {}

QMMediaPlayerFeedback::QMMediaPlayerFeedback(const std::optional<std::string>& schedulingUri,
                                             std::map<std::string, std::string> cdnInfo,
                                             std::shared_ptr<const QMNetworkCondition> networkCondition,
                                             const foundation::Bundle& bundle)
    : currentSchedulingUri_(schedulingUri.value_or(kNotAvailable)),
      cdnInfo_(std::move(cdnInfo)),
      networkCondition_(networkCondition ? std::move(networkCondition) : std::make_shared<QMNetworkCondition>()),
      bundle_(&bundle) {
    const auto device = foundation::Device::current();
    systemName_ = device.systemName;
    systemVersion_ = device.systemVersion;
    deviceModel_ = device.localizedModel;
    deviceName_ = device.name;
    appName_ = bundle.name() + " : " + bundle.bundleIdentifier();
    appVersion_ = bundle.shortVersion();
}

std::string QMMediaPlayerFeedback::cdnInfoValue(const char* key) const {
    auto found = cdnInfo_.find(key);
    return found == cdnInfo_.end() ? std::string(kNotAvailable) : found->second;
}

std::vector<std::string> QMMediaPlayerFeedback::mailRecipients() const {
    std::vector<std::string> recipients;
    auto path = bundle_->pathForResource("feedback_recipients", "plist");
    if (!path) return recipients;
    auto list = foundation::PlistSerialization::readFile(*path);
    const auto* pairs = list ? list->dictionaryValue() : nullptr;
    if (!pairs) return recipients;
    for (const auto& [name, address] : *pairs)
        if (const auto* text = address.stringValue()) recipients.push_back(name + "<" + *text + ">");
    return recipients;
}

std::optional<std::string> QMMediaPlayerFeedback::feedbackEmailContent() const {
    auto path = bundle_->pathForResource("feedback_email_template", "html");
    auto content = path ? foundation::AtomicFile::read(*path) : std::nullopt;
    if (!content) return std::nullopt;
    const std::pair<const char*, std::string> fields[] = {
        {"%%__device_model__%%", deviceModel_},
        {"%%__app_name__%%", appName_},
        {"%%__app_version__%%", appVersion_},
        {"%%__device_name__%%", deviceName_},
        {"%%__ip_address__%%", networkCondition_->remoteIPInfo},
        {"%%__local_dns__%%", networkCondition_->localDNSInfo},
        {"%%__system_version__%%", systemVersion_},
        {"%%__system_name__%%", systemName_},
        {"%%__scheduling_address__%%", currentSchedulingUri_},
        {"%%__scheduling_info__%%", cdnInfoValue(kCDNInfoKey)},
        {"%%__rvn_service_code__%%", cdnInfoValue(kRVNCodeKey)},
    };
    // The scheduling address of a live stream carries the user's token.
    for (const auto& [placeholder, value] : fields)
        *content = replacingEvery(std::move(*content), placeholder, QMMediaPlayerMaskSecrets(value));
    return content;
}
