#pragma once
#include <string>

// The MD5 of a text's UTF-8 bytes, 32 lower-case hex digits.
class NSStringMD5 {
public:
    static std::string md5(const std::string& text);
};
