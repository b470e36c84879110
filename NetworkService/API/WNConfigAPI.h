#pragma once
#include <string>

#include "NetworkService/API/WNRequest.h"

// User-defaults key of the production switch: "1" production, "0" staging.
constexpr const char* kIsReleaseKey = "kIsReleaseKey";

// The application's remote configuration: per application version, whether
// the production or the staging services are used. A start resets the
// switch to production; an answer for the running version sets it and the
// player kit's release flag.
class WNConfigAPI : public WNRequest {
public:
    std::string requestUrl() const override { return "sms/app/v1/configs"; }
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;
    void start() override;

    // A JSON value as the platform writes a number or a text with "%@" (a
    // boolean is 1 or 0); "" for null, a list or an object, which no setting
    // or alert shows as its JSON text.
    static std::string formatValue(const nlohmann::json& value);
    // The platform's boolean reading of a text: YES for Y, T or a non-zero
    // digit after blanks, a sign and leading zeros.
    static bool textBoolValue(const std::string& text);
};
