#include <gtest/gtest.h>

#include "engine/core/common/MD5.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/MetaData.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/MetaDataTestAccess.h"
#include "tests/support/TestSupport.h"

using core::supernode::MetaDataTestAccess;

using core::supernode::MetaData;
using core::supernode::MetaPiece;
using core::supernode::MetaSegment;

namespace {

std::string fixture(const std::string& name) {
    return testsupport::readFile(testsupport::sourceDir() / "testdata" / "engine" / name);
}

class MetaDataTest : public testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    void SetUp() override {
        MetaDataTestAccess(meta).origin.channelId = "ab12";
        meta.SetBaseUrl("http://cdn.test:8080/vod/list.m3u8");
    }

    // Parses a playlist given as lines joined by "\n".
    void parse(const std::string& text) { meta.ParseM3u8(text, 1500, true); }

    MetaData meta;
};

}  // namespace

TEST_F(MetaDataTest, ParsesTheOnDemandFixture) {
    parse(fixture("vod.m3u8"));
    EXPECT_EQ("3", meta.GetHeader().version);
    EXPECT_EQ("YES", meta.GetHeader().allowCache);
    EXPECT_EQ(1, meta.GetHeader().targetDuration);
    EXPECT_EQ("vod", meta.GetHeader().m3u8Type);
    EXPECT_EQ(96, meta.GetHeader().picWidth);
    EXPECT_EQ(37412, meta.GetHeader().totalTsLength);
    EXPECT_EQ("fixture-program21.3m3u8_12272000", meta.GetOrigin().p2pGroupId);
    ASSERT_EQ(3u, meta.segments.size());
    EXPECT_EQ(3000, meta.GetHeader().totalDuration);
    EXPECT_EQ(37412, meta.GetHeader().totalSize);
    EXPECT_EQ(7u, meta.GetHeader().totalPieceCount);
    EXPECT_EQ(7u, meta.tnIndex.size());
    EXPECT_TRUE(meta.pnIndex.empty());

    const MetaSegment& second = meta.segments[1];
    EXPECT_EQ(1, second.id);
    EXPECT_EQ(1000, second.startTime);
    EXPECT_EQ(1000, second.startTimeActual);
    EXPECT_EQ(1500, second.m3uDownloadTime);
    EXPECT_EQ("seg1.ts", second.uri);
    EXPECT_EQ("http://cdn.test:8080/vod/seg1.ts", second.url);
    EXPECT_EQ("/play/slices/1.ts?id=ab12&segment=1", second.localUrl);
    EXPECT_EQ(core::common::MD5::HexString("/vod/seg1.ts"), second.contentId);
    ASSERT_EQ(2u, second.pieces.size());
    EXPECT_EQ(3, second.pieces[0].id);
    EXPECT_EQ(1, second.pieces[0].key);
    EXPECT_EQ(6016, second.pieces[1].offset);
    EXPECT_EQ(1, second.pieces[1].index);
    EXPECT_EQ(2, second.pieceTnCount);
    EXPECT_TRUE(meta.segments[0].beginOfMeta);
    EXPECT_FALSE(second.beginOfMeta);
    EXPECT_EQ(1, meta.FindSegmentIndexByPieceId(MetaPiece::kTypeTn, 4));
    EXPECT_EQ(-1, meta.FindSegmentIndexByPieceId(MetaPiece::kTypePn, 4));
}

TEST_F(MetaDataTest, FixturePiecesVerifyAgainstTheSegmentFiles) {
    // The fixture's checksums were computed by a separate Python script.
    parse(fixture("vod.m3u8"));
    for (const MetaSegment& segment : meta.segments) {
        const std::string data = fixture(segment.uri);
        ASSERT_EQ(static_cast<size_t>(segment.size), data.size());
        for (const MetaPiece& piece : segment.pieces) {
            std::string bytes = data.substr(piece.offset, piece.size);
            EXPECT_TRUE(meta.VerifyPiece(piece, bytes.data(), bytes.size())) << piece.id;
            bytes[4] ^= 1;
            EXPECT_FALSE(meta.VerifyPiece(piece, bytes.data(), bytes.size())) << piece.id;
        }
    }
}

TEST_F(MetaDataTest, LineFeedsAloneParseLikeCrLf) {
    std::string text = fixture("vod.m3u8");
    core::common::ReplaceAll(text, "\r\n", "\n");
    MetaData plain;
    MetaDataTestAccess(plain).origin.channelId = meta.GetOrigin().channelId;
    plain.SetBaseUrl(meta.GetOrigin().baseUrl);
    plain.ParseM3u8(text, 0, true);
    parse(fixture("vod.m3u8"));
    ASSERT_EQ(meta.segments.size(), plain.segments.size());
    for (size_t i = 0; i < meta.segments.size(); ++i) {
        EXPECT_EQ(meta.segments[i].uri, plain.segments[i].uri);
        EXPECT_EQ(meta.segments[i].size, plain.segments[i].size);
    }
    EXPECT_EQ(meta.GetOrigin().p2pGroupId, plain.GetOrigin().p2pGroupId);
}

TEST_F(MetaDataTest, ParsesTheLiveFixtureWithLowerCaseTags) {
    MetaDataTestAccess(meta).origin.type = MetaData::kTypeLive;
    meta.SetBaseUrl("http://cdn.test/live/list.m3u8");
    parse(fixture("live.m3u8"));
    ASSERT_EQ(3u, meta.segments.size());
    EXPECT_EQ(100, meta.GetHeader().mediaSequence);
    EXPECT_EQ(2, meta.GetHeader().pathCount);
    const MetaSegment& first = meta.segments[0];
    EXPECT_EQ(100, first.id);
    EXPECT_EQ(1000000, first.startTime);  // 1000.5 s cut to whole seconds
    EXPECT_EQ(1000000, first.startTimeActual);
    EXPECT_EQ("http://cdn.test/live/node2/seg0.ts", first.paths[0]);
    EXPECT_EQ("http://127.0.0.1:9/node3/seg0.ts", first.paths[1]);
    EXPECT_TRUE(first.contentId.empty());
    ASSERT_EQ(3u, first.pieces.size());
    EXPECT_EQ(MetaPiece::kTypePn, first.pieces[0].type);
    EXPECT_EQ(500, first.pieces[0].id);
    EXPECT_EQ(6016, first.pieces[0].size);
    EXPECT_EQ(34978u, first.pieces[0].checksum);
    EXPECT_EQ(3, first.piecePnCount);
    EXPECT_TRUE(meta.segments[2].discontinuity);
    EXPECT_EQ(2, meta.FindSegmentIndexByPieceId(MetaPiece::kTypePn, 506));
}

TEST_F(MetaDataTest, ChecksumLineNumbersAndTypes) {
    struct Case {
        const char* value;
        int32_t type;
        int64_t id;
        int32_t key;
        int32_t size;
        uint32_t checksum;
    };
    const Case cases[] = {
        {"TN=12,KEY=3,SZ=1316,CKS=4660", MetaPiece::kTypeTn, 12, 3, 1316, 4660},
        {"tn=12,key=3,sz=1316,cks=4660", MetaPiece::kTypeTn, 12, 3, 1316, 4660},
        {"PN=40,SZ=65536,CKS=2739", MetaPiece::kTypePn, 40, 0, 65536, 2739},
        {"TN=1,2", MetaPiece::kTypeTn, 1, 0, 0, 0},
        {"PN=5,SZ=1 316", MetaPiece::kTypePn, 5, 0, 1316, 0},
        {"SZ=10", MetaPiece::kTypePn, 0, 0, 10, 0},
        {"TN=x9", MetaPiece::kTypeTn, 0, 0, 0, 0},
        // The first place a name stands before an '=' counts, inside a
        // longer name too.
        {"SZ=5,SZ=9,XPN=7,CKS= 12", MetaPiece::kTypePn, 7, 0, 5, 12},
        {"PN=2,sz =4", MetaPiece::kTypePn, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        parse(std::string("#ext-Zento-CKS :") + c.value + "\n#EXTINF:1,\na.ts\n");
        ASSERT_EQ(1u, meta.segments.size());
        ASSERT_EQ(1u, meta.segments[0].pieces.size());
        const MetaPiece& piece = meta.segments[0].pieces[0];
        EXPECT_EQ(c.type, piece.type);
        EXPECT_EQ(c.id, piece.id);
        EXPECT_EQ(c.key, piece.key);
        EXPECT_EQ(c.size, piece.size);
        EXPECT_EQ(c.checksum, piece.checksum);
        EXPECT_FALSE(piece.wild);
    }
}

TEST_F(MetaDataTest, SegmentRules) {
    parse(
        "#EXT-ZENTO-SEGMENT-ID:5\n#EXT-ZENTO-SEGMENT-ID:9\n#EXTINF:2.5,title\na.ts\n"
        "#EXT-ZENTO-CKS:TN=1,SZ=10\nnoduration.ts\n"  // no EXTINF: dropped with its piece
        "#EXTINF:0,\nzero.ts\n"
        "#EXTINF:1.0009,\nb.ts\n");
    ASSERT_EQ(2u, meta.segments.size());
    EXPECT_EQ(1, meta.segments[0].id);  // sorted by id: b.ts got id 1 (one segment listed)
    EXPECT_EQ("b.ts", meta.segments[0].uri);
    EXPECT_EQ(1000, meta.segments[0].duration);
    EXPECT_EQ(9, meta.segments[1].id);
    EXPECT_EQ(2500, meta.segments[1].duration);
    EXPECT_TRUE(meta.tnIndex.empty());
    // Without checksum lines a segment is one unverified PN piece for CDN only.
    for (const MetaSegment& segment : meta.segments) {
        ASSERT_EQ(1u, segment.pieces.size());
        EXPECT_EQ(MetaPiece::kTypePn, segment.pieces[0].type);
        EXPECT_EQ(segment.id, segment.pieces[0].id);
        EXPECT_EQ(0, segment.pieces[0].size);
        EXPECT_TRUE(segment.cdnOnly);
    }
    EXPECT_EQ(0u, meta.GetHeader().totalPieceCount);
    EXPECT_EQ(-1, meta.FindSegmentIndexByPieceId(MetaPiece::kTypePn, 9));
}

// Ids at the ends of the 64-bit range would overflow where the merge and
// the player's list count on from them: they count as none given.
TEST_F(MetaDataTest, AbsurdSegmentIdsCountAsNoneGiven) {
    parse(
        "#EXT-ZENTO-SEGMENT-ID:9223372036854775807\n#EXTINF:1,\na.ts\n"
        "#EXT-ZENTO-SEGMENT-ID:-99999999999999999999\n#EXTINF:1,\nb.ts\n"
        "#EXT-ZENTO-SEGMENT-ID:1000000000000000\n#EXTINF:1,\nc.ts\n");
    ASSERT_EQ(3u, meta.segments.size());
    EXPECT_EQ(0, meta.segments[0].id);  // numbered by their places
    EXPECT_EQ(1, meta.segments[1].id);
    EXPECT_EQ(1000000000000000, meta.segments[2].id);
}

TEST_F(MetaDataTest, AbsurdTimesAreBoundedOrDropped) {
    parse(
        "#EXTINF:nan,\na.ts\n#EXTINF:-4,\nb.ts\n#EXT-ZENTO-START-TIME:1e300\n#EXTINF:1e300,\nc."
        "ts\n");
    ASSERT_EQ(1u, meta.segments.size());
    EXPECT_EQ("c.ts", meta.segments[0].uri);
    EXPECT_EQ(1000000000000000, meta.segments[0].duration);
    EXPECT_EQ(1000000000000000, meta.segments[0].startTime);
}

TEST_F(MetaDataTest, LiveStartTimesOfTodayKeepTheirValue) {
    parse("#EXT-ZENTO-START-TIME:1797206400\n#EXTINF:2,\nlive.ts\n");
    ASSERT_EQ(1u, meta.segments.size());
    EXPECT_EQ(1797206400000, meta.segments[0].startTime);
}

TEST_F(MetaDataTest, DirectMetaNumbersSegmentsAndRenumbersCdnOnlyPieces) {
    meta.SetDirectMetaMode(true);
    parse(
        "#EXT-ZENTO-DIRECT:1\n#EXT-ZENTO-SEGMENT-ID:70\n#EXTINF:2,\nhead.ts\n"
        "#EXT-ZENTO-PROGRAM-ID:p1\n#EXT-ZENTO-SEGMENT-ID:71\n#EXT-ZENTO-PATH1:alt/a.ts\n"
        "#EXT-ZENTO-CKS:TN=20,SZ=5\n#EXT-ZENTO-CKS:TN=21,SZ=5\n#EXTINF:3,\na.ts\n"
        "#EXT-ZENTO-DIRECT:1\n#EXTINF:4,\nmiddle.ts\n"
        "#EXT-ZENTO-CKS:TN=3,SZ=5\n#EXTINF:5,\nc.ts\n");
    ASSERT_EQ(4u, meta.segments.size());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int64_t>(i), meta.segments[i].id);
    EXPECT_EQ(1u, meta.GetHeader().directCount);  // the direct segment after a.ts counts as ordinary
    EXPECT_EQ(2000, meta.GetHeader().directDuration);
    EXPECT_TRUE(meta.segments[0].cdnOnly);
    EXPECT_FALSE(meta.segments[1].cdnOnly);
    EXPECT_TRUE(meta.segments[2].cdnOnly);
    EXPECT_EQ(22, meta.segments[0].pieces[0].id);  // after the largest checksum id 21
    EXPECT_EQ(23, meta.segments[2].pieces[0].id);
    EXPECT_EQ("p1", meta.GetHeader().programId);
    EXPECT_EQ("http://cdn.test:8080/vod/a.ts", meta.GetHeader().nodeUrl);
    ASSERT_EQ(2u, meta.GetHeader().nodeUrls.size());
    EXPECT_EQ("http://cdn.test:8080/vod/alt/a.ts", meta.GetHeader().nodeUrls[0]);
    EXPECT_EQ(1, meta.GetHeader().pathCount);
    EXPECT_EQ(3u, meta.GetHeader().totalPieceCount);  // pieces of a.ts and c.ts only
}

// Playlists the engine cannot play are named, not turned into slices.
TEST_F(MetaDataTest, NamesPlaylistFormsItCannotPlay) {
    const struct {
        const char* text;
        const char* form;
    } cases[] = {
        {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000\nlow/index.m3u8\n", "Master Playlist"},
        {"#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=\"i.m3u8\"\n", "Master Playlist"},
        {"#EXTM3U\n#EXTINF:2,\n#EXT-X-BYTERANGE:1000@0\nall.ts\n#EXTINF:2,\n#ext-x-byterange:800@1000\nall.ts\n",
         "Byte Range Segments"},
        {"#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n", ""},
    };
    for (const auto& c : cases) {
        parse(c.text);
        EXPECT_EQ(c.form, meta.GetHeader().unsupportedForm) << c.text;
    }
    parse(cases[0].text);
    meta.Reset();
    EXPECT_EQ("", meta.GetHeader().unsupportedForm);
}

TEST_F(MetaDataTest, ResetKeepsAllowCacheAndTypeFields) {
    parse("#EXT-X-ALLOW-CACHE:NO\n#EXT-ZENTO-M3U8-TYPE:live\n#EXT-X-VERSION:4\n#EXTINF:1,\na.ts\n");
    meta.Reset();
    EXPECT_EQ("NO", meta.GetHeader().allowCache);
    EXPECT_EQ("live", meta.GetHeader().m3u8Type);
    EXPECT_EQ("", meta.GetHeader().version);
    EXPECT_TRUE(meta.segments.empty());
    EXPECT_EQ(-1, meta.urgentSegmentId);
}

TEST_F(MetaDataTest, SegmentKeysAndLookups) {
    parse(fixture("vod.m3u8"));
    EXPECT_EQ("channel://ab12/2", meta.MakeSegmentKey(2));
    ASSERT_NE(nullptr, meta.FindSegment(2));
    EXPECT_EQ("seg2.ts", meta.FindSegment(2)->uri);
    EXPECT_EQ(meta.FindSegment(2), meta.GetSegment(2));
    EXPECT_EQ(nullptr, meta.FindSegment(3));
    EXPECT_EQ(-1, meta.FindSegmentIndex(-1));

    MetaPiece& piece = meta.segments[0].pieces[0];
    piece.receiveByStable = true;
    piece.receivePeer = 4;
    piece.receiveStartTime = 9;
    meta.ResetPieceTransfers();
    EXPECT_FALSE(piece.receiveByStable);
    EXPECT_EQ(0, piece.receivePeer);
    EXPECT_EQ(0, piece.receiveStartTime);
}

TEST_F(MetaDataTest, StateJsonListsSegmentsByTheFilters) {
    parse(fixture("vod.m3u8"));
    meta.segments[0].completedTime = 5;
    meta.segments[1].completedPieceCount = 1;
    struct Case {
        int64_t firstId;
        int64_t maxDuration;
        bool incompleteOnly;
        int listed;
    };
    for (const Case c : {Case{-1, 0, false, 3}, Case{1, 0, false, 2}, Case{-1, 1500, false, 2}, Case{-1, 0, true, 2}}) {
        json::Value params(json::objectValue);
        if (c.incompleteOnly) params["incompleteOnly"] = json::Value(true);
        json::Value out(json::objectValue);
        meta.ToJson(c.firstId, c.maxDuration, params, out);
        EXPECT_EQ(c.listed, out.find("segmentDisplayCount").asInt());
        EXPECT_EQ(static_cast<unsigned>(c.listed), out.find("segments").size());
        EXPECT_EQ(7u, out.find("pieceCount").asUInt());
        EXPECT_EQ(2, out.find("segmentLastId").asInt64());
    }
    json::Value all(json::objectValue);
    meta.ToJson(-1, 0, json::Value(), all);
    EXPECT_EQ(1, all.find("segmentCompletedCount").asInt());
    EXPECT_EQ(1, all.find("segmentCompletingCount").asInt());
    EXPECT_EQ(3000, all.find("segmentDisplayDuration").asInt64());
}

TEST_F(MetaDataTest, FileMetaWithChecksumXml) {
    const std::string whole = fixture("seg0.ts") + fixture("seg1.ts") + fixture("seg2.ts");
    meta.SetMetaUrl("http://cdn.test/files/video/abc/movie.ts?key=1");
    meta.ParseFileMeta("http://cdn.test/movie.ts", {{"content-length", std::to_string(whole.size())}},
                       fixture("checksum.xml"));
    EXPECT_EQ(MetaData::kVerifyCrc32, meta.GetHeader().verifyMethod);
    EXPECT_EQ(core::common::MD5::HexString("abc/movie.ts"), meta.GetHeader().programId);
    EXPECT_EQ("|37412|", meta.GetHeader().m3u8Ver);
    EXPECT_EQ(meta.GetHeader().programId + "|37412|1.3m3u8_12272000", meta.GetOrigin().p2pGroupId);
    ASSERT_EQ(1u, meta.segments.size());  // 7 pieces of 6016 bytes fit one segment of ten
    const MetaSegment& segment = meta.segments[0];
    EXPECT_EQ(37412, segment.size);
    EXPECT_EQ(0, segment.fileOffset);
    EXPECT_EQ(7, segment.piecePnCount);
    for (const MetaPiece& piece : segment.pieces) {
        EXPECT_FALSE(piece.wild);
        std::string bytes = whole.substr(piece.offset, piece.size);
        EXPECT_TRUE(meta.VerifyPiece(piece, bytes.data(), bytes.size())) << piece.id;
        bytes.back() ^= 1;
        EXPECT_FALSE(meta.VerifyPiece(piece, bytes.data(), bytes.size())) << piece.id;
    }
}

TEST_F(MetaDataTest, FileMetaWithoutChecksumsUsesDefaultPieces) {
    const int64_t length = 192512LL * 10 + 1;
    meta.ParseFileMeta("http://cdn.test/f.ts", {{"content-length", std::to_string(length)}}, "");
    EXPECT_EQ(MetaData::kVerifyFold, meta.GetHeader().verifyMethod);
    EXPECT_TRUE(meta.GetHeader().programId.empty());
    ASSERT_EQ(2u, meta.segments.size());
    const MetaSegment& last = meta.segments[1];
    EXPECT_EQ(1, last.size);
    EXPECT_EQ(1925120, last.fileOffset);
    EXPECT_EQ(10000, last.startTime);
    ASSERT_EQ(1u, last.pieces.size());
    EXPECT_EQ(10, last.pieces[0].id);
    EXPECT_EQ(1, last.pieces[0].size);
    EXPECT_TRUE(last.pieces[0].wild);
    EXPECT_EQ(20000, meta.GetHeader().totalDuration);
    EXPECT_EQ(11u, meta.GetHeader().totalPieceCount);
    EXPECT_EQ("/play/slices/1.ts?id=ab12&segment=1", last.localUrl);

    meta.ParseFileMeta("http://cdn.test/f.ts", {}, "");
    EXPECT_TRUE(meta.segments.empty());
}

TEST_F(MetaDataTest, FileMetaRefusesLengthsThatWouldExhaustMemory) {
    meta.ParseFileMeta("http://cdn.test/f.ts", {{"content-length", "9000000000000000000"}}, "");
    EXPECT_TRUE(meta.segments.empty());
    meta.ParseFileMeta("http://cdn.test/f.ts", {{"content-length", "100000000"}},
                       "<c chunkSize=\"1\"><clip id=\"0\" ck=\"1\"/></c>");
    EXPECT_TRUE(meta.segments.empty());
    meta.ParseFileMeta("http://cdn.test/f.ts", {{"content-length", "-5"}}, "");
    EXPECT_TRUE(meta.segments.empty());
}

TEST_F(MetaDataTest, ChecksumXmlAcceptsOnlyAUsableDocument) {
    struct Case {
        const char* xml;
        bool accepted;
        size_t clips;
    };
    const Case cases[] = {
        {"", false, 0},
        {"<a chunkSize=\"10\"><clip id=\"1\" ck=\"2\"></a>", false, 0},  // malformed
        {"<?xml version=\"1.0\"?>", false, 0},                           // no root element
        {"<a><clip id=\"1\" ck=\"2\"/></a>", false, 0},                  // no chunk size
        {"<a chunkSize=\"0\"/>", false, 0},
        {"<a chunkSize=\"-4\"/>", false, 0},
        {"<a chunkSize=\"999999999\"/>", false, 0},  // ten of them overflow a segment size
        {"<a chunkSize=\"10\"/>", true, 0},
        {"<any chunkSize=\"10\"><clip id=\"1\" ck=\"4294967295\"/><other/><clip id=\"2\" ck=\"7\"/>"
         "<clip ck=\"9\"/><clip id=\"4\" ck=\"1\"/></any>",
         true, 2},  // the clip without an id ends the list
        {"<a chunkSize=\"10\"><clip id=\"1\" ck=\"2\"/><clip id=\"2\" ck=", false, 0},  // cut off
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a chunkSize=\"10\">\xF0", false, 0},
        {"<a chunkSize=\" 10xyz\"><clip id=\"+1\" ck=\"2\"/></a>", true, 1},  // read as "%d" reads
        {"<a chunkSize=\"0x10\"/>", false, 0},                                // no hexadecimal
        {"<a chunkSize=\"99999999999999999999\"/>", false, 0},
        {"<a chunkSize=\"10\"><clip id=\"99999999999\" ck=\"2\"/></a>", true, 0},
        {"<\xC3\xA9 chunkSize=\"10\">\xFF\xFE<clip id=\"1\" ck=\"2\xFF\"/></\xC3\xA9>", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        MetaData fresh;
        int32_t pieceSize = 77;
        std::map<int64_t, uint32_t> checksums;
        EXPECT_EQ(c.accepted, fresh.ParseChecksumXml(pieceSize, checksums, c.xml));
        EXPECT_EQ(c.clips, checksums.size());
        EXPECT_EQ(c.accepted ? 10 : 77, pieceSize);
        EXPECT_EQ(c.accepted ? MetaData::kVerifyCrc32 : MetaData::kVerifyFold, fresh.GetHeader().verifyMethod);
        if (c.clips == 2) {
            EXPECT_EQ(4294967295u, checksums[1]);
        }
    }
}

TEST_F(MetaDataTest, ChecksumXmlReaderStopsAtTheEndOfTheText) {
    for (const char* lead : {"\xC3", "\xE6", "\xF0"}) {
        MetaData fresh;
        int32_t pieceSize = 77;
        std::map<int64_t, uint32_t> checksums;
        // A reader that ran over the end would find a clip there.
        const std::string cut = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a chunkSize=\"10\">") + lead;
        EXPECT_FALSE(fresh.ParseChecksumXml(pieceSize, checksums,
                                            testsupport::withStaleTail(cut, "xxx<clip id=\"1\" ck=\"5\"/></a>")))
            << lead;
        EXPECT_TRUE(checksums.empty());
    }
}

TEST_F(MetaDataTest, ChecksumXmlWithAHugeAttributeIsReadWhole) {
    std::string xml = "<a chunkSize=\"10\" pad=\"" + std::string(4 << 20, 'p') + "\">";
    for (int id = 0; id < 1000; ++id)
        xml += "<clip id=\"" + std::to_string(id) + "\" ck=\"" + std::to_string(id * 7) + "\"/>";
    xml += "</a>";
    int32_t pieceSize = 0;
    std::map<int64_t, uint32_t> checksums;
    ASSERT_TRUE(meta.ParseChecksumXml(pieceSize, checksums, xml));
    ASSERT_EQ(checksums.size(), 1000u);
    EXPECT_EQ(checksums[999], 6993u);
}
