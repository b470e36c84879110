#include <gtest/gtest.h>

#include <string>

#include "engine/core/json/Value.h"
#include "engine/core/supernode/MetaPiece.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

using core::supernode::MetaPiece;

namespace {

class MetaPieceTest : public testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    static MetaPiece pieceWithChecksum(uint32_t checksum) {
        MetaPiece piece;
        piece.size = 1;
        piece.checksum = checksum;
        return piece;
    }

    // The stored checksum the fold check accepts for data.
    static uint32_t acceptedChecksum(const std::string& data) {
        for (uint32_t c = 0; c <= 0xFFFF; ++c) {
            if (pieceWithChecksum(c).Verify(data.data(), data.size())) return c;
        }
        return 0xFFFFFFFF;
    }
};

std::string countingBytes(size_t length) {
    std::string data(length, '\0');
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(i);
    return data;
}

}  // namespace

TEST_F(MetaPieceTest, FoldMatchesWorkedValues) {
    EXPECT_EQ(1u, acceptedChecksum(countingBytes(187)));
    EXPECT_EQ(1u, acceptedChecksum(std::string(188, '\0')));
    EXPECT_EQ(44199u, acceptedChecksum(countingBytes(188)));
    EXPECT_EQ(1u, acceptedChecksum(""));
}

TEST_F(MetaPieceTest, FoldReadsOnlyTheSampledWords) {
    // 376 bytes: words at 4, 51, ..., 286; nothing after byte 289 counts.
    const std::string data = countingBytes(376);
    const uint32_t checksum = acceptedChecksum(data);
    ASSERT_LE(checksum, 0xFFFFu);
    const MetaPiece piece = pieceWithChecksum(checksum);
    struct Case {
        size_t byte;
        bool stillPasses;
    };
    for (const Case c : {Case{286, false}, Case{289, false}, Case{290, true}, Case{375, true}, Case{3, true},
                         Case{4, false}, Case{50, true}, Case{51, false}}) {
        std::string changed = data;
        changed[c.byte] ^= 0x5A;
        EXPECT_EQ(c.stillPasses, piece.Verify(changed.data(), changed.size())) << "byte " << c.byte;
    }
}

TEST_F(MetaPieceTest, ChecksumAboveSixteenBitsNeverMatches) {
    EXPECT_TRUE(pieceWithChecksum(1).Verify("x", 1));
    EXPECT_FALSE(pieceWithChecksum(0x10001).Verify("x", 1));
}

TEST_F(MetaPieceTest, UnknownSizeOrWildPassesBothChecks) {
    MetaPiece unknown = pieceWithChecksum(12345);
    unknown.size = 0;
    MetaPiece wild = pieceWithChecksum(12345);
    wild.wild = true;
    for (const MetaPiece& piece : {unknown, wild}) {
        EXPECT_TRUE(piece.Verify("garbage", 7));
        EXPECT_TRUE(piece.VerifyCrc32("garbage", 7));
    }
}

TEST_F(MetaPieceTest, Crc32CheckUsesTheWholeData) {
    MetaPiece piece = pieceWithChecksum(0xCBF43926u);
    EXPECT_TRUE(piece.VerifyCrc32("123456789", 9));
    EXPECT_FALSE(piece.VerifyCrc32("123456780", 9));
    EXPECT_FALSE(piece.VerifyCrc32("12345678", 8));
}

TEST_F(MetaPieceTest, NewPieceIsZeroWithARankBelowHundred) {
    for (int i = 0; i < 50; ++i) {
        MetaPiece piece;
        EXPECT_GE(piece.randomRank, 0);
        EXPECT_LT(piece.randomRank, 100);
        EXPECT_EQ(0, piece.id);
        EXPECT_EQ(0, piece.completedTime);
        EXPECT_FALSE(piece.wild);
    }
}

TEST_F(MetaPieceTest, JsonCarriesTheStateFields) {
    MetaPiece piece;
    piece.id = 1LL << 40;
    piece.type = MetaPiece::kTypePn;
    piece.checksum = 0xFFFFFFFFu;
    piece.receiveStartTime = 77;
    json::Value out(json::objectValue);
    piece.ToJson(out);
    EXPECT_EQ(1LL << 40, out.find("id").asInt64());
    EXPECT_EQ(0xFFFFFFFFu, out.find("checksum").asUInt());
    EXPECT_EQ(1, out.find("type").asInt());
    EXPECT_EQ(77, out.find("receiveStartTime").asInt64());
    EXPECT_FALSE(out.isMember("randomRank"));
    EXPECT_EQ(14u, out.size());
    EXPECT_STREQ("pn", piece.GetTypeName());
}
