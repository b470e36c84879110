#include "engine/core/common/QuickFormat.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace core::common {
namespace {

// The integer type a conversion's length letters name.
enum class Length { kInt, kLong, kLongLong, kSize, kIntMax, kPtrDiff };

// The characters written so far, always leaving room for the terminator.
class Output {
public:
    Output(char* buffer, size_t size) : at_(buffer), last_(buffer + size - 1) {}

    bool Put(const char* text, size_t length) {
        if (length > static_cast<size_t>(last_ - at_)) return false;
        memcpy(at_, text, length);
        at_ += length;
        return true;
    }
    bool Put(char character) { return Put(&character, 1); }
    int Finish(const char* buffer) {
        *at_ = '\0';
        return static_cast<int>(at_ - buffer);
    }

private:
    char* at_;
    char* last_;
};

// Reads the length letters after '%'; null for those left to vsnprintf
// (h, hh, L, q and the like are rare and change how a value prints).
const char* ReadLength(const char* at, Length& length) {
    switch (*at) {
        case 'l':
            if (at[1] == 'l') {
                length = Length::kLongLong;
                return at + 2;
            }
            length = Length::kLong;
            return at + 1;
        case 'z': length = Length::kSize; return at + 1;
        case 'j': length = Length::kIntMax; return at + 1;
        case 't': length = Length::kPtrDiff; return at + 1;
        default: length = Length::kInt; return at;
    }
}

template <typename Integer>
bool PutInteger(Output& out, Integer value, int base, bool upper) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof(digits), value, base).ptr;
    if (upper) {
        for (char* at = digits; at < end; ++at) {
            if (*at >= 'a' && *at <= 'f') *at = static_cast<char>(*at - 'a' + 'A');
        }
    }
    return out.Put(digits, static_cast<size_t>(end - digits));
}

bool PutSigned(Output& out, Length length, va_list& walk) {
    switch (length) {
        case Length::kInt: return PutInteger(out, va_arg(walk, int), 10, false);
        case Length::kLong: return PutInteger(out, va_arg(walk, long), 10, false);
        case Length::kLongLong: return PutInteger(out, va_arg(walk, long long), 10, false);
        case Length::kSize: return PutInteger(out, va_arg(walk, std::make_signed_t<size_t>), 10, false);
        case Length::kIntMax: return PutInteger(out, va_arg(walk, intmax_t), 10, false);
        case Length::kPtrDiff: return PutInteger(out, va_arg(walk, ptrdiff_t), 10, false);
    }
    return false;
}

bool PutUnsigned(Output& out, Length length, int base, bool upper, va_list& walk) {
    switch (length) {
        case Length::kInt: return PutInteger(out, va_arg(walk, unsigned), base, upper);
        case Length::kLong: return PutInteger(out, va_arg(walk, unsigned long), base, upper);
        case Length::kLongLong: return PutInteger(out, va_arg(walk, unsigned long long), base, upper);
        case Length::kSize: return PutInteger(out, va_arg(walk, size_t), base, upper);
        case Length::kIntMax: return PutInteger(out, va_arg(walk, uintmax_t), base, upper);
        case Length::kPtrDiff: return PutInteger(out, va_arg(walk, std::make_unsigned_t<ptrdiff_t>), base, upper);
    }
    return false;
}

// One conversion, its letters starting just after its '%'; the position
// after it, or null when vsnprintf has to do the pattern or the text does
// not fit.
const char* PutConversion(Output& out, const char* letters, va_list& walk) {
    Length length;
    const char* at = ReadLength(letters, length);
    const bool plain = at == letters;
    switch (*at) {
        case '%': return plain && out.Put('%') ? at + 1 : nullptr;
        case 's': {
            if (!plain) return nullptr;
            const char* text = va_arg(walk, const char*);
            return text != nullptr && out.Put(text, strlen(text)) ? at + 1 : nullptr;
        }
        case 'c': return plain && out.Put(static_cast<char>(va_arg(walk, int))) ? at + 1 : nullptr;
        case 'd':
        case 'i': return PutSigned(out, length, walk) ? at + 1 : nullptr;
        case 'u': return PutUnsigned(out, length, 10, false, walk) ? at + 1 : nullptr;
        case 'x':
        case 'X': return PutUnsigned(out, length, 16, *at == 'X', walk) ? at + 1 : nullptr;
        default: return nullptr;
    }
}

// The quick pass; -1 when it gave up.
int QuickPass(char* buffer, size_t size, const char* format, va_list& walk) {
    if (size == 0) return -1;
    Output out(buffer, size);
    for (const char* at = format; *at != '\0';) {
        if (*at != '%') {
            const char* next = strchrnul(at, '%');
            if (!out.Put(at, static_cast<size_t>(next - at))) return -1;
            at = next;
            continue;
        }
        at = PutConversion(out, at + 1, walk);
        if (at == nullptr) return -1;
    }
    return out.Finish(buffer);
}

}  // namespace

int QuickVsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
    va_list walk;
    va_copy(walk, arguments);
    const int length = QuickPass(buffer, size, format, walk);
    va_end(walk);
    if (length >= 0) return length;
    return vsnprintf(buffer, size, format, arguments);
}

}  // namespace core::common
