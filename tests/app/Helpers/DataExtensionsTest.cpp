#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "Classes/Helpers/Extensions/NSDataAdditions.h"
#include "Classes/Helpers/Extensions/NSDataExtension.h"
#include "Classes/Helpers/Extensions/NSDataWNUtility.h"
#include "Classes/Helpers/Extensions/NSStringMD5.h"
#include "Classes/Helpers/Extensions/Util.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

std::string randomBytes(size_t size, unsigned seed, int zeroEvery = 0) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>(random() & 0xFF);
        if (zeroEvery && random() % zeroEvery == 0) out[i] = '\0';
    }
    return out;
}

// Inputs that the independent tools see as files in.
std::vector<std::string> sampleInputs() {
    return {"", "123456789", "\xE4\xB8\xAD\xE6\x96\x87 text", randomBytes(1000, 7), std::string(70000, 'a')};
}

// Runs a python3 program over the sample files; one output line per file.
std::vector<std::string> pythonLines(const TempDir& dir, const std::string& program) {
    std::vector<std::string> inputs = sampleInputs();
    std::string args;
    for (size_t i = 0; i < inputs.size(); ++i) {
        writeFile(dir / ("in" + std::to_string(i)), inputs[i]);
        args += " " + (dir / ("in" + std::to_string(i))).string();
    }
    writeFile(dir / "check.py",
              "import sys, zlib, hashlib, base64\n"
              "for name in sys.argv[1:]:\n"
              "    data = open(name, 'rb').read()\n"
              "    print(" +
                  program + ")\n");
    std::string output;
    EXPECT_EQ(runCommand("python3 " + (dir / "check.py").string() + args, &output), 0);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), inputs.size());
    return lines;
}

TEST(DataExtensions, ChecksumsAndDigestsAgreeWithPython) {
    TempDir dir;
    // One python run: crc32, md5, sha1, base32 and base64 of each file, tab-separated.
    auto lines = pythonLines(dir,
                             "'\\t'.join([str(zlib.crc32(data)), hashlib.md5(data).hexdigest(), "
                             "hashlib.sha1(data).hexdigest(), base64.b32encode(data).decode().rstrip('='), "
                             "base64.b64encode(data).decode()])");
    std::vector<std::string> crcs, md5s, sha1s, base32s, base64s;
    for (const auto& line : lines) {
        std::istringstream fields(line);
        std::string field;
        for (auto* column : {&crcs, &md5s, &sha1s, &base32s, &base64s}) {
            std::getline(fields, field, '\t');
            column->push_back(field);
        }
    }
    auto inputs = sampleInputs();
    for (size_t i = 0; i < inputs.size() && i < crcs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::to_string(NSDataExtension::crc32(inputs[i])), crcs[i]);
        EXPECT_EQ(NSDataAdditions::md5Hash(inputs[i]), md5s[i]);
        EXPECT_EQ(NSStringMD5::md5(inputs[i]), md5s[i]);
        EXPECT_EQ(Util::md5Hash(inputs[i]), md5s[i]);
        EXPECT_EQ(Util::sha1(inputs[i]), sha1s[i]);
        EXPECT_EQ(NSDataExtension::base32String(inputs[i]), base32s[i]);
        EXPECT_EQ(NSDataExtension::dataWithBase32String(base32s[i]), inputs[i]);
        EXPECT_EQ(NSDataWNUtility::base64EncodedString(inputs[i]), base64s[i]);
    }
}

TEST(DataExtensions, DigestsAgreeWithOpenssl) {
    TempDir dir;
    std::string text = "\xE6\xAF\x94\xE8\xB5\x9B live #1";
    writeFile(dir / "text", text);
    std::string md5, sha1;
    ASSERT_EQ(runCommand("openssl dgst -md5 -r " + (dir / "text").string(), &md5), 0);
    ASSERT_EQ(runCommand("openssl dgst -sha1 -r " + (dir / "text").string(), &sha1), 0);
    EXPECT_EQ(md5.substr(0, 32), NSStringMD5::md5(text));
    EXPECT_EQ(sha1.substr(0, 40), Util::sha1(text));
}

TEST(DataExtensions, Crc32CheckValue) {
    EXPECT_EQ(NSDataExtension::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(NSDataExtension::crc32(""), 0u);
}

TEST(DataExtensions, Base32LengthsAndRefusals) {
    EXPECT_EQ(NSDataExtension::base32String(bytes({0xFF})), "74");
    EXPECT_EQ(NSDataExtension::base32String(""), "");
    EXPECT_EQ(NSDataExtension::dataWithBase32String(""), "");
    EXPECT_EQ(NSDataExtension::dataWithBase32String("74"), bytes({0xFF}));
    EXPECT_EQ(NSDataExtension::dataWithBase32String("mzxw6"), "foo");  // lower case reads as upper
    for (const char* refused : {"M", "MZX", "MZXW6Y", "MZXW60", "MZXW61", "MZXW68", "MZXW69",
                                "MZXW6===", "AB" /* leftover bits set */, "M\xC3\xA9"})
        EXPECT_EQ(NSDataExtension::dataWithBase32String(refused), std::nullopt) << refused;
}

TEST(DataExtensions, NullTerminatedRange) {
    std::string data = bytes({'a', 'b', 0, 'c', 0});
    using Range = std::pair<size_t, size_t>;
    EXPECT_EQ(NSDataExtension::rangeOfNullTerminatedBytesFrom(data, 0), Range(0, 2));
    EXPECT_EQ(NSDataExtension::rangeOfNullTerminatedBytesFrom(data, 2), Range(2, 0));
    EXPECT_EQ(NSDataExtension::rangeOfNullTerminatedBytesFrom(data, 3), Range(3, 1));
    const Range none{NSDataExtension::kNotFound, 0};
    EXPECT_EQ(NSDataExtension::rangeOfNullTerminatedBytesFrom(data, 5), none);
    EXPECT_EQ(NSDataExtension::rangeOfNullTerminatedBytesFrom(data, -1), none);
    EXPECT_EQ(NSDataExtension::rangeOfNullTerminatedBytesFrom("abc", 0), none);
}

TEST(DataExtensions, CobsTable) {
    struct Case {
        std::string plain, framed;
    };
    std::string run254(254, 'x'), run253(253, 'x');
    const Case cases[] = {
        {bytes({0x11, 0x22, 0x00, 0x33}), bytes({0x03, 0x11, 0x22, 0x02, 0x33, 0x00})},
        {bytes({0x00}), bytes({0x01, 0x01, 0x00})},
        {bytes({0x00, 0x00}), bytes({0x01, 0x01, 0x01, 0x00})},
        {bytes({0x11, 0x00}), bytes({0x02, 0x11, 0x01, 0x00})},
        {run253, "\xFE" + run253 + bytes({0x00})},
        {run254, "\xFF" + run254 + bytes({0x01, 0x00})},
        {run254 + "y", "\xFF" + run254 + bytes({0x02, 'y', 0x00})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSDataExtension::encodeCOBS(c.plain), c.framed);
        EXPECT_EQ(NSDataExtension::decodeCOBS(c.framed), c.plain);
    }
    EXPECT_EQ(NSDataExtension::encodeCOBS(""), "");
    EXPECT_EQ(NSDataExtension::decodeCOBS(""), "");
}

TEST(DataExtensions, CobsRoundTripsAndNoZeroInsideTheFrame) {
    for (size_t size : {1u, 100u, 253u, 254u, 255u, 508u, 509u, 3000u}) {
        for (int zeroEvery : {0, 3, 300}) {
            std::string plain = randomBytes(size, static_cast<unsigned>(size + zeroEvery), zeroEvery);
            std::string framed = NSDataExtension::encodeCOBS(plain);
            EXPECT_EQ(framed.find('\0'), framed.size() - 1);
            EXPECT_EQ(NSDataExtension::decodeCOBS(framed), plain) << size << " " << zeroEvery;
        }
    }
}

TEST(DataExtensions, CobsRefusesMalformedFrames) {
    for (const std::string& bad :
         {bytes({0x05, 0x11, 0x22}), bytes({0x03, 0x11, 0x00, 0x22}), bytes({0xFF, 0x01}), bytes({0x02, 0x11, 0x09})})
        EXPECT_EQ(NSDataExtension::decodeCOBS(bad), std::nullopt);
    // Everything after the delimiter is another frame's.
    EXPECT_EQ(NSDataExtension::decodeCOBS(bytes({0x02, 0x11, 0x00, 0x09, 0x09})), bytes({0x11}));
}

TEST(DataExtensions, GzipIsReadByGzipAndReadsGzip) {
    TempDir dir;
    std::string plain = randomBytes(50000, 3, 2) + std::string(100000, 'z');
    auto ours = NSDataExtension::gzipDeflate(plain);
    ASSERT_TRUE(ours);
    writeFile(dir / "ours.gz", *ours);
    std::string unpacked;
    ASSERT_EQ(runCommand("gzip -dc " + (dir / "ours.gz").string(), &unpacked), 0);
    EXPECT_EQ(unpacked, plain);

    writeFile(dir / "theirs", plain);
    ASSERT_EQ(runCommand("gzip -c " + (dir / "theirs").string() + " > " + (dir / "theirs.gz").string()), 0);
    EXPECT_EQ(NSDataExtension::gzipInflate(readFile(dir / "theirs.gz")), plain);
}

TEST(DataExtensions, ZlibAgreesWithPython) {
    TempDir dir;
    std::string plain = "score " + std::string(5000, '1') + randomBytes(3000, 9);
    writeFile(dir / "plain", plain);
    writeFile(dir / "ours.z", *NSDataExtension::zlibDeflate(plain));
    std::string check;
    ASSERT_EQ(
        runCommand("python3 -c \"import sys,zlib; a=open(sys.argv[1],'rb').read(); "
                   "b=open(sys.argv[2],'rb').read(); print(zlib.decompress(b)==a); "
                   "open(sys.argv[3],'wb').write(zlib.compress(a, 9))\" " +
                       (dir / "plain").string() + " " + (dir / "ours.z").string() + " " + (dir / "theirs.z").string(),
                   &check),
        0);
    EXPECT_EQ(check, "True\n");
    EXPECT_EQ(NSDataExtension::zlibInflate(readFile(dir / "theirs.z")), plain);
    EXPECT_EQ(NSDataExtension::gzipInflate(readFile(dir / "theirs.z")), plain);  // header detected
}

TEST(DataExtensions, InflateRefusesBadStreamsAndStopsAtItsLimit) {
    std::string plain(4 * 1024 * 1024, '\0');
    std::string packed = *NSDataExtension::zlibDeflate(plain);
    EXPECT_EQ(NSDataExtension::zlibInflate(packed, plain.size()), plain);
    EXPECT_EQ(NSDataExtension::zlibInflate(packed, plain.size() - 1), std::nullopt);
    EXPECT_EQ(NSDataExtension::zlibInflate(packed, 1024 * 1024), std::nullopt);
    EXPECT_EQ(NSDataExtension::zlibInflate(packed.substr(0, packed.size() / 2)), std::nullopt);
    EXPECT_EQ(NSDataExtension::zlibInflate("not a zlib stream"), std::nullopt);
    EXPECT_EQ(NSDataExtension::gzipInflate(*NSDataExtension::gzipDeflate("x")), "x");
    EXPECT_EQ(NSDataExtension::zlibInflate(*NSDataExtension::gzipDeflate("x")), std::nullopt);
    EXPECT_EQ(NSDataExtension::zlibInflate(""), "");
    EXPECT_EQ(NSDataExtension::gzipDeflate(""), "");
}

}  // namespace
