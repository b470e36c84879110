#include "engine/core/supernode/BodyInflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/engine/core/supernode/Deflated.h"

using core::supernode::BodyInflater;
using supernodetest::Deflated;

namespace {

std::string Plain() {
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i * 7919 % 10007) + " lines of a playlist\n";
    return text;
}

// Feeds body in parts of the given size; the inflater's verdict.
bool FeedInParts(BodyInflater& inflater, const std::string& body, size_t part, std::string& out) {
    for (size_t at = 0; at < body.size(); at += part) {
        if (!inflater.Feed(body.data() + at, std::min(part, body.size() - at), out)) return false;
    }
    return inflater.Finish();
}

}  // namespace

// However a body is cut into receives, one byte at a time included, it
// inflates to the same content.
TEST(BodyInflaterTest, InflatesEveryFramingInAnyParts) {
    const std::string plain = Plain();
    for (const int windowBits : {31, 15, -15}) {
        const std::string body = Deflated(plain, windowBits);
        for (const size_t part : {size_t{1}, size_t{2}, size_t{4093}, body.size()}) {
            SCOPED_TRACE(std::to_string(windowBits) + " in parts of " + std::to_string(part));
            BodyInflater inflater(1 << 20);
            std::string out;
            EXPECT_TRUE(FeedInParts(inflater, body, part, out));
            EXPECT_TRUE(out == plain);
        }
    }
}

// The end of the compressed stream ends the body: bytes after it are not
// content, and the caller learns it need not read them.
TEST(BodyInflaterTest, EndsWithItsStream) {
    const std::string plain = Plain();
    BodyInflater inflater(1 << 20);
    std::string out;
    const std::string body = Deflated(plain, 31);
    ASSERT_TRUE(inflater.Feed(body.data(), body.size() - 1, out));
    EXPECT_FALSE(inflater.Ended());
    ASSERT_TRUE(inflater.Feed(body.data() + body.size() - 1, 1, out));
    EXPECT_TRUE(inflater.Ended());
    EXPECT_TRUE(inflater.Feed("trailing bytes", 14, out));
    EXPECT_TRUE(inflater.Finish());
    EXPECT_TRUE(out == plain);
}

// A stream that never ends hits one bound or the other, whichever it grows:
// inflated bytes for one that inflates, compressed bytes for one of empty
// blocks that inflates to nothing. Each bound has a code of its own, none
// of zlib's, and a log clause that names it.
TEST(BodyInflaterTest, AnEndlessStreamHitsABound) {
    constexpr size_t kBound = 100000;
    const std::string flushedBlock = Deflated(std::string(65536, 'z'), -15, Z_SYNC_FLUSH);
    const std::string emptyBlock("\x00\x00\x00\xFF\xFF", 5);  // a stored block of no bytes, not the last
    const struct {
        const std::string* block;
        int error;
        std::string clause;
    } cases[] = {
        {&flushedBlock, BodyInflater::kOutputLimitExceeded, ", limit(inflated 100000 bytes)"},
        {&emptyBlock, BodyInflater::kInputLimitExceeded,
         ", limit(compressed " + std::to_string(BodyInflater::MaxInputFor(kBound)) + " bytes)"},
    };
    for (const auto& endless : cases) {
        SCOPED_TRACE(endless.clause);
        BodyInflater inflater(kBound);
        std::string out;
        size_t fed = 0;
        while (fed < 100 * kBound && inflater.Feed(endless.block->data(), endless.block->size(), out)) {
            fed += endless.block->size();
        }
        EXPECT_EQ(inflater.Error(), endless.error);
        EXPECT_LE(out.size(), kBound);
        EXPECT_FALSE(inflater.Finish());
        EXPECT_EQ(BodyInflater::LimitClause(inflater.Error(), kBound), endless.clause);
        for (const int zlibCode : {Z_ERRNO, Z_STREAM_ERROR, Z_DATA_ERROR, Z_MEM_ERROR, Z_BUF_ERROR, Z_VERSION_ERROR}) {
            EXPECT_NE(inflater.Error(), zlibCode);
        }
    }
    EXPECT_EQ(BodyInflater::LimitClause(Z_DATA_ERROR, kBound), "");
}

// A body that inflates to exactly the bound passes, even stored without
// compression, when its compressed form is larger than the bound.
TEST(BodyInflaterTest, ABodyOfTheBoundPassesBothBounds) {
    std::string plain(100000, '\0');
    uint32_t state = 12345;
    for (char& ch : plain) ch = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    const std::string stored = Deflated(plain, 31, Z_FINISH, 0);
    ASSERT_GT(stored.size(), plain.size());
    BodyInflater inflater(plain.size());
    std::string out;
    EXPECT_TRUE(FeedInParts(inflater, stored, 1000, out));
    EXPECT_TRUE(out == plain);
}
