#pragma once
#include <cstddef>
#include <string>

namespace core::common {

// Standard Base64 with "=" padding and no line breaks.
std::string Base64Encode(const std::string& data);
std::string Base64Encode(const void* data, size_t length);

// Groups of four characters give three bytes; "=" in the third or fourth place
// ends decoding after one or two bytes of that group; a short final group is
// read as if padded. Characters outside the alphabet are not detected.
std::string Base64Decode(const std::string& text);

// The same into a caller's buffer; the length written, or -1 when the buffer
// is too short.
int Base64EncodeBuffer(const void* data, size_t length, char* output, size_t outputSize);
int Base64DecodeBuffer(const char* text, size_t length, void* output, size_t outputSize);

}  // namespace core::common
