#pragma once
#include <string>

// Base64 (RFC 4648, "=" padding, no line breaks) of raw bytes; "" for none.
class NSDataWNUtility {
public:
    static std::string base64EncodedString(const std::string& data);
};
