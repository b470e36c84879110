#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/common/QuickFormat.h"

namespace core::common {
namespace {

int Quick(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = QuickVsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

// The C library's answer, through a va_list as Quick's.
int Printf(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

// The quick pass must leave exactly what vsnprintf leaves, for every room:
// none, too little (truncated) and plenty.
template <typename... Arguments>
void ExpectAsPrintf(const char* format, Arguments... arguments) {
    for (size_t room : {size_t{0}, size_t{1}, size_t{6}, size_t{32}, size_t{256}}) {
        char ours[256];
        char theirs[256];
        memset(ours, 'Z', sizeof(ours));
        memset(theirs, 'Z', sizeof(theirs));
        const int quick = Quick(ours, room, format, arguments...);
        const int printf = Printf(theirs, room, format, arguments...);
        EXPECT_EQ(quick, printf) << '"' << format << "\" in " << room;
        EXPECT_EQ(memcmp(ours, theirs, sizeof(ours)), 0) << '"' << format << "\" in " << room << ": " << ours;
    }
}

TEST(QuickFormatTest, QuickConversionsPrintAsPrintfDoes) {
    ExpectAsPrintf("plain text, no conversion");
    ExpectAsPrintf("");
    ExpectAsPrintf("url(%s), file(%s), ext(%s)", "/play/locals/a.ts", "/tmp/www/a.ts", "ts");
    ExpectAsPrintf("%d %d %d %i", 0, -1, INT_MIN, INT_MAX);
    ExpectAsPrintf("%u %x %X", UINT_MAX, 0xdeadbeefu, 0xdeadbeefu);
    ExpectAsPrintf("%ld %lu %lx", LONG_MIN, ULONG_MAX, 255ul);
    ExpectAsPrintf("%lld %llu %llX", LLONG_MIN, ULLONG_MAX, 0xabcull);
    ExpectAsPrintf("%zu %zd %zx", SIZE_MAX, static_cast<ssize_t>(-5), size_t{4096});
    ExpectAsPrintf("%jd %ju %td %tu", INTMAX_MIN, UINTMAX_MAX, static_cast<ptrdiff_t>(-7), size_t{7});
    ExpectAsPrintf("[%c%c] 100%% done%%", 'o', 'k');
    ExpectAsPrintf("response(%d, %s, %s, data %ld byte(s)", 200, "OK", "video/mp2t", 125952L);
    ExpectAsPrintf("中文(%s)：%d", "直播", 3);
}

// What the quick pass leaves to vsnprintf still comes out as printf's.
TEST(QuickFormatTest, OtherPatternsFallBackToPrintf) {
    ExpectAsPrintf("%05d|%-4s|%+d|% d|%#x", 42, "ab", 3, 4, 255u);
    ExpectAsPrintf("%3s|%.2s|%*d", "a", "abcdef", 4, 9);
    ExpectAsPrintf("%.3f %g %e", 1.5, 0.1, 12345.678);
    ExpectAsPrintf("%hd %hhu %hx", 70000, 300, 70000);
    ExpectAsPrintf("%p", static_cast<void*>(nullptr));
    ExpectAsPrintf("%o", 8u);
    ExpectAsPrintf("%s and %s", static_cast<const char*>(nullptr), "b");
    ExpectAsPrintf("trailing %");
}

}  // namespace
}  // namespace core::common
