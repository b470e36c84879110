// Digests and Base64 against independent implementations: python3's zlib,
// hashlib and base64 over random inputs, and zlib/OpenSSL in process for
// data fed in uneven pieces.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <random>
#include <sstream>
#include <vector>

#include "engine/core/common/Base64.h"
#include "engine/core/common/Crc32.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/SHA1.h"
#include "engine/core/common/Sha1Blocks.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/UrlEncoding.h"
#include "platform/foundation/Hex.h"
#include "tests/support/TestSupport.h"

namespace core::common {
namespace {

std::string RandomBytes(std::mt19937_64& random, size_t length) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::string OpenSslDigest(const EVP_MD* type, const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, type, nullptr);
    return foundation::Hex::encode(digest, size);
}

TEST(DigestTest, KnownVectors) {
    const char check[] = "123456789";
    EXPECT_EQ(Crc32(check, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(check, 0), 0u);
    EXPECT_EQ(Crc32(check, -5), 0u);
    EXPECT_EQ(MD5::HexString(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5::HexString("abc", true), "900150983CD24FB0D6963F7D28E17F72");
    MD5 md5;
    md5.Compute("abc", -1);  // NUL-terminated
    EXPECT_EQ(md5.ToHexString(), "900150983cd24fb0d6963f7d28e17f72");
    SHA1 sha1;
    sha1.Compute("abc");
    EXPECT_EQ(sha1.ToHexString(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The websocket handshake's accept key is the Base64 of this digest.
    sha1.Compute(std::string("dGhlIHNhbXBsZSBub25jZQ==258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
    EXPECT_EQ(Base64Encode(sha1.GetDigestBytes()), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// Whole pieces are checked with the CRC, so sizes up to and past a megabyte
// matter; python's zlib.crc32 gives the expected values.
TEST(DigestTest, Crc32AgreesWithPythonFromEmptyToSeveralMegabytes) {
    std::mt19937_64 random(23);
    const std::vector<std::string> inputs{
        "",
        "123456789",
        std::string(1, '\0'),
        RandomBytes(random, 192512),
        RandomBytes(random, (1 << 20) + 7),
        std::string(3 << 20, '\xFF'),
    };
    testsupport::TempDir dir;
    std::string command =
        "python3 -c 'import sys, zlib\n"
        "for name in sys.argv[1:]: print(zlib.crc32(open(name, \"rb\").read()))'";
    std::string ours;
    for (size_t i = 0; i < inputs.size(); ++i) {
        testsupport::writeFile(dir / std::to_string(i), inputs[i]);
        command += " " + (dir / std::to_string(i)).string();
        ours += FormatString("%u\n", Crc32(inputs[i].data(), static_cast<int32_t>(inputs[i].size())));
    }
    std::string theirs;
    ASSERT_EQ(testsupport::runCommand(command, &theirs), 0);
    EXPECT_EQ(ours, theirs);
}

TEST(DigestTest, Base64DecodingRules) {
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(Base64Decode("Zg=="), "f");
    EXPECT_EQ(Base64Decode("Zm8="), "fo");
    EXPECT_EQ(Base64Decode("Zm8=Zm9v"), "fo");  // "=" ends decoding
    EXPECT_EQ(Base64Decode("Zm9vYg"), "foob");  // a short final group reads as padded
    EXPECT_EQ(Base64Decode("Zm9vYmE"), "fooba");
    char small[3];
    EXPECT_EQ(Base64EncodeBuffer("foo", 3, small, sizeof(small)), -1);
    EXPECT_EQ(Base64DecodeBuffer("Zm9v", 4, small, 2), -1);
    EXPECT_EQ(Base64DecodeBuffer("Zm9v", 4, small, 3), 3);
}

TEST(DigestTest, PiecewiseUpdatesMatchZlibAndOpenSsl) {
    std::mt19937_64 random(99);
    for (int round = 0; round < 200; ++round) {
        std::string data = RandomBytes(random, random() % 5000);
        uLong zlibCrc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        if (!data.empty()) {
            EXPECT_EQ(Crc32(data.data(), static_cast<int32_t>(data.size())), zlibCrc);
        }

        MD5 md5;
        SHA1 sha1;
        for (size_t at = 0; at < data.size();) {
            size_t piece = std::min<size_t>(random() % 130, data.size() - at);
            md5.Update(data.data() + at, piece);
            sha1.Update(data.data() + at, piece);
            at += piece;
        }
        md5.Finish();
        sha1.Finish();
        ASSERT_EQ(md5.ToHexString(), OpenSslDigest(EVP_md5(), data)) << data.size();
        ASSERT_EQ(sha1.ToHexString(), OpenSslDigest(EVP_sha1(), data)) << data.size();
    }
}

TEST(DigestTest, Sha1BlockFormsAgree) {
    std::mt19937_64 random(17);
    for (int round = 0; round < 100; ++round) {
        size_t blocks = 1 + random() % 40;
        std::string data = RandomBytes(random, 64 * blocks);
        uint32_t portable[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        uint32_t extensions[5];
        memcpy(extensions, portable, sizeof(portable));
        Sha1BlocksPortable(portable, reinterpret_cast<const uint8_t*>(data.data()), blocks);
        if (!HasShaExtensions()) GTEST_SKIP() << "no SHA extensions on this processor";
        Sha1BlocksShaExtensions(extensions, reinterpret_cast<const uint8_t*>(data.data()), blocks);
        ASSERT_EQ(0, memcmp(portable, extensions, sizeof(portable))) << blocks;
    }
}

TEST(DigestTest, AgreesWithPythonOnRandomInputs) {
    testsupport::TempDir dir;
    std::mt19937_64 random(5);
    std::string inputs;
    std::string ours;
    for (int i = 0; i < 300; ++i) {
        std::string data = RandomBytes(random, 1 + random() % 3000);
        inputs += foundation::Hex::encode(data.data(), data.size()) + "\n";
        MD5 md5;
        md5.Compute(data);
        SHA1 sha1;
        sha1.Compute(data);
        ours += FormatString("%08x %s %s %s\n", Crc32(data.data(), static_cast<int32_t>(data.size())),
                             md5.ToHexString().c_str(), sha1.ToHexString().c_str(), Base64Encode(data).c_str());
        ASSERT_EQ(Base64Decode(Base64Encode(data)), data);
    }
    testsupport::writeFile(dir / "inputs.txt", inputs);
    testsupport::writeFile(dir / "digest.py", R"(
import base64, hashlib, sys, zlib
for line in open(sys.argv[1]):
    data = bytes.fromhex(line.strip())
    print('%08x %s %s %s' % (zlib.crc32(data), hashlib.md5(data).hexdigest(),
                             hashlib.sha1(data).hexdigest(), base64.b64encode(data).decode()))
)");
    std::string theirs;
    ASSERT_EQ(testsupport::runCommand("python3 " + (dir / "digest.py").string() + " " + (dir / "inputs.txt").string(),
                                      &theirs),
              0);
    EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace core::common
