#include "engine/core/supernode/BodyInflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/core/supernode/Compression.h"
#include "tests/engine/core/supernode/Deflated.h"
#include "tests/support/TestSupport.h"

using core::supernode::BodyInflater;
using core::supernode::Compression;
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

// A gzip body is a series of members, each read in turn, however the body
// is cut; the body is whole only where a member ends. After a zlib or bare
// deflate stream, or between gzip members, no other byte may stand.
TEST(BodyInflaterTest, ReadsEveryGzipMemberAndNothingElse) {
    const std::string first = Plain().substr(0, 9000);
    const std::string second = Plain().substr(100000, 9000);
    const std::string firstMember = Deflated(first, 31);
    const std::string secondMember = Deflated(second, 31);
    const std::string emptyMember = Deflated("", 31);
    const struct {
        const char* what;
        std::string body;
        int error;  // 0 for a body that inflates whole
        std::string plain;
    } cases[] = {
        {"two members", firstMember + secondMember, 0, first + second},
        {"an empty member between", firstMember + emptyMember + secondMember, 0, first + second},
        {"half a member after one", firstMember + secondMember.substr(0, secondMember.size() / 2),
         BodyInflater::kTruncated, ""},
        {"bytes after a member", firstMember + "trailing bytes", Z_DATA_ERROR, ""},
        {"zero bytes after a member", firstMember + std::string(2, '\0'), Z_DATA_ERROR, ""},
        {"a member after a zlib stream", Deflated(first, 15) + secondMember, Z_DATA_ERROR, ""},
        {"bytes after bare deflate", Deflated(first, -15) + "x", Z_DATA_ERROR, ""},
    };
    for (const auto& body : cases) {
        for (const size_t part : {size_t{1}, size_t{7}, body.body.size()}) {
            SCOPED_TRACE(std::string(body.what) + " in parts of " + std::to_string(part));
            BodyInflater inflater(1 << 20);
            std::string out;
            EXPECT_EQ(FeedInParts(inflater, body.body, part, out), body.error == 0);
            EXPECT_EQ(inflater.Error(), body.error);
            if (body.error == 0) {
                EXPECT_TRUE(out == body.plain);
            }
        }
    }
    // Whole at the end of each member, and not in between.
    BodyInflater inflater(1 << 20);
    std::string out;
    ASSERT_TRUE(inflater.Feed(firstMember.data(), firstMember.size(), out));
    EXPECT_TRUE(inflater.Ended());
    ASSERT_TRUE(inflater.Feed(secondMember.data(), 12, out));
    EXPECT_FALSE(inflater.Ended());
    ASSERT_TRUE(inflater.Feed(secondMember.data() + 12, secondMember.size() - 12, out));
    EXPECT_TRUE(inflater.Ended());
    EXPECT_TRUE(inflater.Finish());
}

// Members python's gzip module wrote, read whole through the helper every
// caller of a whole body uses; python agrees on the content.
TEST(BodyInflaterTest, WholeBodiesOfPythonsMembersInflateWhole) {
    testsupport::TempDir dir;
    const std::string script =
        "import gzip, sys; a = bytes(range(256)) * 40; b = b'second member ' * 700; "
        "open(sys.argv[1], 'wb').write(gzip.compress(a) + gzip.compress(b)); "
        "open(sys.argv[2], 'wb').write(gzip.decompress(open(sys.argv[1], 'rb').read()))";
    ASSERT_EQ(testsupport::runCommand("python3 -c \"" + script + "\" " + (dir / "body.gz").string() + " " +
                                      (dir / "plain").string()),
              0);
    const std::string body = testsupport::readFile(dir / "body.gz");
    const std::string plain = testsupport::readFile(dir / "plain");
    ASSERT_EQ(plain.size(), 10240u + 9800u);
    std::string out;
    EXPECT_EQ(Compression::GzipDecompress(body.data(), body.size(), out), Z_OK);
    EXPECT_TRUE(out == plain);
    out.clear();
    EXPECT_EQ(Compression::GzipDecompress(body.data(), body.size() - 1, out), BodyInflater::kTruncated);
}

// A stream that never ends hits one bound or the other, whichever it grows:
// inflated bytes for one that inflates, compressed bytes for one of empty
// blocks that inflates to nothing. Each bound has a code of its own, none
// of zlib's, and a log clause that names it.
TEST(BodyInflaterTest, AnEndlessStreamHitsABound) {
    constexpr size_t kBound = 100000;
    const std::string flushedBlock = Deflated(std::string(65536, 'z'), -15, Z_SYNC_FLUSH);
    const std::string emptyBlock("\x00\x00\x00\xFF\xFF", 5);  // a stored block of no bytes, not the last
    // Members count against the bounds together, not each alone.
    const std::string member = Deflated(std::string(65536, 'z'), 31);
    const std::string emptyMember = Deflated("", 31);
    const struct {
        const std::string* block;
        int error;
        std::string clause;
    } cases[] = {
        {&flushedBlock, BodyInflater::kOutputLimitExceeded, ", limit(inflated 100000 bytes)"},
        {&emptyBlock, BodyInflater::kInputLimitExceeded,
         ", limit(compressed " + std::to_string(BodyInflater::MaxInputFor(kBound)) + " bytes)"},
        {&member, BodyInflater::kOutputLimitExceeded, ", limit(inflated 100000 bytes)"},
        {&emptyMember, BodyInflater::kInputLimitExceeded,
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
