#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "engine/core/supernode/BodyInflater.h"
#include "engine/core/supernode/Compression.h"
#include "tests/support/TestSupport.h"

using core::supernode::BodyInflater;
using core::supernode::Compression;

namespace {

// Text that compresses well, plus random bytes so nothing is trivially short.
std::string sampleBody(std::size_t size) {
    std::mt19937 random(42);
    std::string body;
    while (body.size() < size) {
        body += "segment line " + std::to_string(random() % 1000) + "\n";
        body.push_back(static_cast<char>(random() & 0xFF));
    }
    body.resize(size);
    return body;
}

// Compresses with python3's zlib module: mode "gzip", "zlib" or "raw".
std::string pythonCompress(const std::string& body, const std::string& mode) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "in", body);
    const std::string wbits = mode == "gzip" ? "31" : mode == "zlib" ? "15" : "-15";
    const std::string script = "import sys, zlib; c = zlib.compressobj(6, zlib.DEFLATED, " + wbits +
                               "); d = open(sys.argv[1], 'rb').read(); "
                               "open(sys.argv[2], 'wb').write(c.compress(d) + c.flush())";
    const std::string command = "python3 -c \"" + script + "\" " + (dir / "in").string() + " " + (dir / "out").string();
    EXPECT_EQ(0, testsupport::runCommand(command));
    return testsupport::readFile(dir / "out");
}

std::string compress(const std::string& body, bool gzip, int level = 6) {
    std::string out;
    EXPECT_EQ(Z_OK, Compression::GzipCompress(body.data(), body.size(), out, level, gzip));
    return out;
}

int decompress(const std::string& body, std::string& out, std::size_t limit = Compression::kMaxResponseBodySize) {
    return Compression::GzipDecompress(body.data(), body.size(), out, limit);
}

}  // namespace

TEST(CompressionTest, PythonGzipReadsOurGzip) {
    const std::string body = sampleBody(100000);
    const std::string packed = compress(body, true, 9);
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10), packed.substr(0, 10));

    testsupport::TempDir dir;
    testsupport::writeFile(dir / "body.gz", packed);
    std::string unpacked;
    ASSERT_EQ(0, testsupport::runCommand("python3 -c \"import gzip, sys; "
                                         "sys.stdout.buffer.write(gzip.decompress(open(sys.argv[1], 'rb').read()))\" " +
                                             (dir / "body.gz").string(),
                                         &unpacked));
    EXPECT_EQ(body, unpacked);
}

TEST(CompressionTest, ZlibStreamRoundTripsThroughZlib) {
    const std::string body = sampleBody(70000);
    const std::string packed = compress(body, false, 9);
    std::vector<unsigned char> plain(body.size());
    uLongf plainSize = plain.size();
    ASSERT_EQ(Z_OK, uncompress(plain.data(), &plainSize, reinterpret_cast<const Bytef*>(packed.data()), packed.size()));
    EXPECT_EQ(body, std::string(reinterpret_cast<char*>(plain.data()), plainSize));

    std::string unpacked;
    EXPECT_EQ(Z_OK, decompress(packed, unpacked));
    EXPECT_EQ(body, unpacked);
}

// The framing is read from the body itself, so every one a server may send
// under either name inflates.
TEST(CompressionTest, InflatesEveryFraming) {
    const std::string body = sampleBody(50000);
    for (const std::string mode : {"gzip", "zlib", "raw"}) {
        SCOPED_TRACE(mode);
        std::string out;
        EXPECT_EQ(Z_OK, decompress(pythonCompress(body, mode), out));
        EXPECT_EQ(body, out);
    }
}

TEST(CompressionTest, EmptyInputGivesEmptyOutputWithoutHeader) {
    std::string out = "stale";
    EXPECT_EQ(Z_OK, Compression::GzipCompress("", 0, out, 9, true));
    EXPECT_TRUE(out.empty());
    out = "stale";
    EXPECT_EQ(Z_OK, Compression::GzipDecompress("", 0, out));
    EXPECT_TRUE(out.empty());
}

TEST(CompressionTest, TruncatedBodyFails) {
    const std::string body = sampleBody(60000);
    for (bool gzip : {true, false}) {
        const std::string packed = compress(body, gzip);
        // Cut inside the deflate data, and cut only the trailer's last byte.
        for (std::size_t keep : {packed.size() / 2, packed.size() - 1}) {
            SCOPED_TRACE(std::to_string(keep) + (gzip ? " gzip" : " zlib"));
            std::string out;
            EXPECT_NE(Z_OK, decompress(packed.substr(0, keep), out));
            EXPECT_LE(out.size(), body.size());
        }
    }
}

TEST(CompressionTest, CorruptBodyFails) {
    const std::string body = sampleBody(60000);
    std::string packed = compress(body, true);
    packed[packed.size() / 2] ^= 0x55;
    std::string out;
    EXPECT_NE(Z_OK, decompress(packed, out));

    std::string badCrc = compress(body, true);
    badCrc[badCrc.size() - 6] ^= 0x01;
    EXPECT_EQ(Z_DATA_ERROR, decompress(badCrc, out));

    EXPECT_EQ(Z_DATA_ERROR, decompress("not compressed at all", out));
}

TEST(CompressionTest, OutputLimitStopsInflation) {
    const std::string body(1 << 20, 'a');
    const std::string packed = compress(body, true, 9);
    std::string out;
    EXPECT_EQ(BodyInflater::kOutputLimitExceeded, decompress(packed, out, 100000));
    EXPECT_EQ(100000u, out.size());
    EXPECT_EQ(Z_OK, decompress(packed, out, body.size()));
    EXPECT_EQ(body, out);
}

TEST(CompressionTest, DefaultLimitRefusesBombPastBodyLimit) {
    // 65 MiB of zeros deflate to about 65 KiB.
    const std::string body(Compression::kMaxResponseBodySize + 1024 * 1024, '\0');
    const std::string packed = compress(body, true, 9);
    std::string out;
    EXPECT_EQ(BodyInflater::kOutputLimitExceeded, decompress(packed, out));
    EXPECT_EQ(Compression::kMaxResponseBodySize, out.size());
}

TEST(CompressionTest, InvalidLevelIsReturnedAsZlibError) {
    std::string out;
    EXPECT_EQ(Z_STREAM_ERROR, Compression::GzipCompress("abc", 3, out, 42, false));
}
