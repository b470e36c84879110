#pragma once

namespace json {

// Copies and releases every member key and every text a value holds.
class ValueAllocator {
public:
    static constexpr unsigned kUnknownLength = static_cast<unsigned>(-1);

    virtual ~ValueAllocator() = default;
    virtual char* duplicateKey(const char* key) = 0;
    virtual void releaseKey(char* key) = 0;
    // A new block of length + 1 bytes: the bytes and a terminating NUL. With
    // kUnknownLength the text is read up to its NUL.
    virtual char* duplicateText(const char* text, unsigned length = kUnknownLength) = 0;
    virtual void releaseText(char* text) = 0;
};

}  // namespace json
