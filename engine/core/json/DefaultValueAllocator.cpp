#include "engine/core/json/DefaultValueAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace json {

DefaultValueAllocator& DefaultValueAllocator::instance() {
    static auto* allocator = new DefaultValueAllocator();
    return *allocator;
}

char* DefaultValueAllocator::duplicateKey(const char* key) { return duplicateText(key); }

void DefaultValueAllocator::releaseKey(char* key) { free(key); }

char* DefaultValueAllocator::duplicateText(const char* text, unsigned length) {
    size_t size = length == kUnknownLength ? strlen(text) : length;
    auto* copy = static_cast<char*>(malloc(size + 1));
    if (copy == nullptr) throw std::bad_alloc();
    if (size > 0) memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

void DefaultValueAllocator::releaseText(char* text) { free(text); }

}  // namespace json
