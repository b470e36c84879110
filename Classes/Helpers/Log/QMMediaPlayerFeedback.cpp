#include "Classes/Helpers/Log/QMMediaPlayerFeedback.h"

#include <fstream>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/PlistSerialization.h"

namespace {

std::string replaced(std::string text, const std::string& placeholder, const std::string& value) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

// The first name server the device resolves with.
std::string localDns() {
    std::ifstream resolv("/etc/resolv.conf");
    std::string word;
    while (resolv >> word)
        if (word == "nameserver" && resolv >> word) return word;
    return "N/A";
}

}  // namespace

QMMediaPlayerFeedback::QMMediaPlayerFeedback(const std::optional<std::string>& schedulingUri,
                                             std::map<std::string, std::string> cdnInfo)
    : schedulingUri_(schedulingUri.value_or("N/A")), cdnInfo_(std::move(cdnInfo)) {}

std::vector<std::string> QMMediaPlayerFeedback::mailRecipients() const {
    std::vector<std::string> recipients;
    auto path = foundation::Bundle::main().pathForResource("feedback_recipients", "plist");
    if (!path) return recipients;
    auto list = foundation::PlistSerialization::readFile(*path);
    const auto* entries = list ? list->dictionaryValue() : nullptr;
    if (!entries) return recipients;
    for (const auto& [name, address] : *entries)
        if (const auto* text = address.stringValue()) recipients.push_back(name + "<" + *text + ">");
    return recipients;
}

std::string QMMediaPlayerFeedback::feedbackEmailContent() const {
    auto path = foundation::Bundle::main().pathForResource("feedback_email_template", "html");
    if (!path) return {};
    const auto device = foundation::Device::current();
    const auto& bundle = foundation::Bundle::main();
    auto entry = [&](const char* key) {
        auto found = cdnInfo_.find(key);
        return found == cdnInfo_.end() ? std::string("N/A") : found->second;
    };
    const std::pair<const char*, std::string> fields[] = {
        {"%%__device_model__%%", device.model},
        {"%%__app_name__%%", bundle.name() + " : " + bundle.bundleIdentifier()},
        {"%%__app_version__%%", bundle.shortVersion()},
        {"%%__device_name__%%", device.name},
        {"%%__ip_address__%%", "N/A"},
        {"%%__local_dns__%%", localDns()},
        {"%%__system_version__%%", device.systemVersion},
        {"%%__system_name__%%", device.systemName},
        {"%%__scheduling_address__%%", schedulingUri_},
        {"%%__scheduling_info__%%", entry("CDN_info")},
        {"%%__rvn_service_code__%%", entry("RVN_code")},
    };
    std::string content = foundation::AtomicFile::read(*path).value_or("");
    for (const auto& [placeholder, value] : fields) content = replaced(content, placeholder, value);
    return content;
}
