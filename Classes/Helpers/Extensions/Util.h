#pragma once
#include <string>

// Digests of texts and bytes, written as lower-case hexadecimal.
class Util {
public:
    // MD5 of the bytes (a text's UTF-8 bytes): 32 hex digits.
    static std::string md5Hash(const std::string& bytes);
    // SHA-1 of the bytes: 40 hex digits.
    static std::string sha1(const std::string& bytes);
};
