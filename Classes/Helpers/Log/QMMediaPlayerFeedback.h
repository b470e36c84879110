#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a support mail says about the device, the application and the
// network, from the bundle's recipients list and HTML template.
class QMMediaPlayerFeedback {
public:
    // No scheduling address: "N/A".
    QMMediaPlayerFeedback(const std::optional<std::string>& schedulingUri, std::map<std::string, std::string> cdnInfo);

    // "Name<address>" for each entry of the bundle's "feedback_recipients".
    std::vector<std::string> mailRecipients() const;
    // The bundle's "feedback_email_template.html" with its placeholders filled.
    std::string feedbackEmailContent() const;

private:
    std::string schedulingUri_;
    std::map<std::string, std::string> cdnInfo_;
};
