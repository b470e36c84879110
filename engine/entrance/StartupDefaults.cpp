#include "engine/entrance/StartupDefaults.h"

namespace core::entrance {

const StartupDefaults::Default StartupDefaults::kDefaults[5] = {
    {"app_id", "4000"}, {"port", "6990"}, {"ostype", "ios"}, {"hwtype", "iPhone"}, {"log_type", "3"},
};

std::string StartupDefaults::Apply(std::string startupText) {
    // A plain substring test, so "http_port=" also counts as "port=": the
    // server then falls back to the http_port value.
    for (const auto& [name, value] : kDefaults) {
        const std::string pair = std::string(name) + "=";
        if (startupText.find(pair) == std::string::npos) startupText += "&" + pair + value;
    }
    return startupText;
}

std::string_view StartupDefaults::ValueOf(std::string_view name) {
    for (const auto& [known, value] : kDefaults) {
        if (name == known) return value;
    }
    return "";
}

}  // namespace core::entrance
