#include "NetworkService/API/WNConfigAPI.h"

#include <cctype>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/JsonModel.h"

std::optional<WNRequest::Parameters> WNConfigAPI::requestArgument() {
    requestParam()["caller"] = "1014";
    requestParam()["version"] = "1";
    return requestParam();
}

void WNConfigAPI::start() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString("1", kIsReleaseKey);
    defaults.synchronize();
    WNRequest::start();
}

nlohmann::json WNConfigAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    if (data.is_object()) {
        auto inner = data.find("data");
        if (inner != data.end() && !inner->is_null()) responseModel().push_back(Row(*inner));
        if (inner != data.end() && inner->is_object()) {
            auto version = inner->find("korvanta_ipad_version");
            auto release = inner->find("korvanta_ipad_release");
            std::string releaseText = release == inner->end() ? std::string() : formatValue(*release);
            bool forThisVersion = version != inner->end() && !version->is_null() &&
                                  formatValue(*version) == foundation::Bundle::main().shortVersion();
            if (forThisVersion) {
                auto& defaults = foundation::UserDefaults::standard();
                defaults.setString(releaseText, kIsReleaseKey);
                defaults.synchronize();
                QMMediaPlayerInfrastructureContext::setRelease(textBoolValue(releaseText));
            }
        }
    }
    notifySuccess();
    return data;
}

std::string WNConfigAPI::formatValue(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    return jsonmodel::textOf(value).value_or("");
}

bool WNConfigAPI::textBoolValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}
