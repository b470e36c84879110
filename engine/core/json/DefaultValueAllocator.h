#pragma once
#include "engine/core/json/ValueAllocator.h"

namespace json {

// The allocator every value uses: plain heap blocks.
class DefaultValueAllocator : public ValueAllocator {
public:
    // The one instance, made on first use and never destroyed.
    static DefaultValueAllocator& instance();

    char* duplicateKey(const char* key) override;
    void releaseKey(char* key) override;
    char* duplicateText(const char* text, unsigned length = kUnknownLength) override;
    void releaseText(char* text) override;
};

}  // namespace json
