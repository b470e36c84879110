#include "engine/core/common/StringFormat.h"

#include <charconv>
#include <cstdio>

#include "engine/core/common/QuickFormat.h"

namespace core::common {

// Most texts, log lines with their URLs included, fit here and are formatted
// in one pass; a longer one is measured first and formatted a second time.
constexpr size_t kOnePassRoom = 1024;

namespace {

template <typename Integer>
std::string IntegerText(Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    return std::string(digits, end);
}

}  // namespace

const char* BareText(const char* format, va_list arguments) {
    if (format[0] != '%' || format[1] != 's' || format[2] != '\0') return nullptr;
    va_list copy;
    va_copy(copy, arguments);
    const char* text = va_arg(copy, const char*);
    va_end(copy);
    return text;
}

std::string& AppendFormatV(std::string& text, const char* format, va_list arguments) {
    // Finished texts are copied as they are, without the printf machinery.
    if (const char* bare = BareText(format, arguments)) return text.append(bare);
    char small[kOnePassRoom];
    va_list measure;
    va_copy(measure, arguments);
    int length = QuickVsnprintf(small, sizeof(small), format, measure);
    va_end(measure);
    if (length <= 0) return text;
    if (static_cast<size_t>(length) < sizeof(small)) {
        text.append(small, static_cast<size_t>(length));
        return text;
    }
    size_t oldSize = text.size();
    text.resize(oldSize + static_cast<size_t>(length) + 1);
    vsnprintf(text.data() + oldSize, static_cast<size_t>(length) + 1, format, arguments);
    text.resize(oldSize + static_cast<size_t>(length));
    return text;
}

std::string FormatStringV(const char* format, va_list arguments) {
    std::string text;
    AppendFormatV(text, format, arguments);
    return text;
}

std::string FormatString(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatStringV(format, arguments);
    va_end(arguments);
    return text;
}

std::string& AppendFormat(std::string& text, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(text, format, arguments);
    va_end(arguments);
    return text;
}

std::string IntToString(int32_t value) { return IntegerText(value); }
std::string UIntToString(uint32_t value) { return IntegerText(value); }
std::string Int64ToString(int64_t value) { return IntegerText(value); }
std::string DoubleToString(double value) { return FormatString("%.10g", value); }

}  // namespace core::common
