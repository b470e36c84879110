#pragma once
#include <string>

// The MD5 of raw bytes, 32 lower-case hex digits.
class NSDataAdditions {
public:
    static std::string md5Hash(const std::string& data);
};
