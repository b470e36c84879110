#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMNetworkCondition;
namespace foundation {
class Bundle;
}

// The facts a support mail about playback carries: device, system,
// application, the device's public address and resolver, the scheduling
// address of the stream and what the scheduler and the media engine said.
// It gives the mail's recipients and HTML body (from the bundle's
// "feedback_recipients.plist" and "feedback_email_template.html"); the
// subject and the attachments are the caller's.
class QMMediaPlayerFeedback {
public:
    static constexpr const char* kNotAvailable = "N/A";
    // Keys of cdnInfo read by the body.
    static constexpr const char* kCDNInfoKey = "CDN_info";
    static constexpr const char* kRVNCodeKey = "RVN_code";

    using Completion = std::function<void(std::shared_ptr<QMMediaPlayerFeedback>)>;
    // Captures the network condition first; the completion runs on the main
    // loop with the report. The caller is never blocked.
    static void feedbackWithSchedulingUri(const std::optional<std::string>& schedulingUri,
                                          std::map<std::string, std::string> cdnInfo, Completion completion);

    // No scheduling address gives "N/A"; without a network condition both
    // network facts read "N/A". The bundle gives the application's name and
    // version and the mail's resources (the application's bundle unless a
    // test names another); it must outlive the report.
    QMMediaPlayerFeedback(const std::optional<std::string>& schedulingUri, std::map<std::string, std::string> cdnInfo,
                          std::shared_ptr<const QMNetworkCondition> networkCondition, const foundation::Bundle& bundle);
    QMMediaPlayerFeedback(const std::optional<std::string>& schedulingUri, std::map<std::string, std::string> cdnInfo,
                          std::shared_ptr<const QMNetworkCondition> networkCondition);

    const std::string& currentSchedulingUri() const { return currentSchedulingUri_; }
    const std::map<std::string, std::string>& cdnInfo() const { return cdnInfo_; }
    const std::string& systemName() const { return systemName_; }
    const std::string& systemVersion() const { return systemVersion_; }
    const std::string& deviceModel() const { return deviceModel_; }
    const std::string& deviceName() const { return deviceName_; }
    // "<bundle name> : <bundle identifier>".
    const std::string& appName() const { return appName_; }
    const std::string& appVersion() const { return appVersion_; }
    const QMNetworkCondition& networkCondition() const { return *networkCondition_; }

    // "Name<address>" for each pair of the recipients list; none when the
    // list is missing or not a dictionary.
    std::vector<std::string> mailRecipients() const;
    // The template with every placeholder filled; none when the template
    // cannot be read. Secrets of request addresses (tokens, device keys,
    // proxy credentials) never reach it.
    std::optional<std::string> feedbackEmailContent() const;
    // Reserved for a complaint mail; it has no body yet.
    std::optional<std::string> complaintEmailContent() const { return std::nullopt; }

private:
    std::string cdnInfoValue(const char* key) const;

    std::string currentSchedulingUri_;
    std::map<std::string, std::string> cdnInfo_;
    std::string systemName_;
    std::string systemVersion_;
    std::string deviceModel_;
    std::string deviceName_;
    std::string appName_;
    std::string appVersion_;
    std::shared_ptr<const QMNetworkCondition> networkCondition_;
    const foundation::Bundle* bundle_;
};
