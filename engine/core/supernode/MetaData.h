#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/supernode/MetaSegment.h"

namespace json {
class Value;
}

namespace core::supernode {

// A channel's model of what it plays: the engine playlist's header values,
// its segments with their pieces, piece-id indexes and the playlist text the
// local server gives the player. Filled from an engine playlist (tags with
// the "#EXT-ZENTO-" prefix) or, for a whole file, from its length and a
// checksum XML. Media times are milliseconds, engine times microseconds.
class MetaData {
public:
    static constexpr int32_t kTypeVod = 0;
    static constexpr int32_t kTypeLive = 1;
    static constexpr int32_t kTypeDownload = 2;
    static constexpr int32_t kTypeStream = 3;
    static constexpr int32_t kVerifyFold = 0;
    static constexpr int32_t kVerifyCrc32 = 1;
    // Piece size of a file meta when no checksum XML gives one (bytes).
    static constexpr int32_t kDefaultFilePieceSize = 192512;

    MetaData();
    virtual ~MetaData();

    void Reset();
    // Parses an engine playlist; downloadTime is what fetching it took (µs).
    int ParseM3u8(const std::string& text, int64_t downloadTime, bool updateIndexes);
    // Builds the meta of a whole media file from its response headers
    // (lower-case names) and checksum XML.
    int ParseFileMeta(const std::string& fileUrl, const std::map<std::string, std::string>& headers,
                      const std::string& checksumXml);
    // Reads the chunk size and the piece id -> CRC-32 map; sets the CRC-32
    // verify method when accepted.
    bool ParseChecksumXml(int32_t& pieceSize, std::map<int64_t, uint32_t>& checksums, const std::string& xml);
    void UpdateIndexes();
    bool VerifyPiece(const MetaPiece& piece, const char* data, size_t length) const;
    // Storage key of a segment's data: "channel://<channel id>/<segment id>".
    std::string MakeSegmentKey(int64_t segmentId) const;
    int64_t FindSegmentIndex(int64_t segmentId) const;
    int64_t FindSegmentIndexByPieceId(int32_t pieceType, int64_t pieceId) const;
    MetaSegment* GetSegment(int64_t segmentId);
    MetaSegment* FindSegment(int64_t segmentId);
    const MetaSegment* FindSegment(int64_t segmentId) const;
    void ResetPieceTransfers();
    // State JSON; firstSegmentId < 0 lists from the start, maxDuration < 1
    // lists without a duration bound.
    void ToJson(int64_t firstSegmentId, int64_t maxDuration, const json::Value& params, json::Value& out) const;

    // The player playlist: all segments when playTime (seconds) is below 1,
    // else a window of at least 60 s of segments up to the playing time.
    void BuildM3u8(int64_t playTime, bool endList);
    // Merges the other meta's segments; returns how many were appended.
    int CombineWith(const MetaData& other, bool updateExisting, bool copyHeader);
    // Merges the segments before the other meta's last program start.
    int CombineSameGroup(const MetaData& other);
    void MarkSegmentsFromMeta();
    void AccumulateGaps();

    // Which channel the meta belongs to, where its playlist comes from and
    // the P2P group the playlist names; the channel sets them through the
    // writers below.
    struct Origin {
        int32_t type = kTypeVod;
        bool directMetaMode = false;  // the play URL is itself an engine playlist
        bool rangeParamsSupported = true;
        bool keepEngineTags = false;  // repeat the DIRECT, TOTAL-DURATION and CKS lines
        std::string p2pGroupId;
        int64_t metaDownloadSpeed = 0;  // bytes per second
        std::string taskId;
        std::string channelId;
        std::string channelUrl;
        std::string metaUrl;
        std::string baseUrl;  // relative segment URIs resolve against it
    };
    // The playlist's header values and totals, as the parser and the merges
    // leave them.
    struct Header {
        std::string version;
        std::string allowCache;
        int64_t targetDuration = 0;  // seconds
        std::string programId;
        std::string m3u8Type;
        std::string m3u8Ver;
        std::string programDateTime;
        // What the last parsed playlist holds that the engine cannot play, as a
        // short title ("Master Playlist", "Byte Range Segments"); empty when
        // nothing. A channel refuses such a playlist rather than serve wrong
        // bytes or an empty list.
        std::string unsupportedForm;
        int64_t mediaSequence = 0;
        double picWidth = 0;
        double picHeight = 0;
        uint32_t directCount = 0;  // DIRECT segments at the head of the list
        int32_t pathCount = 0;
        uint32_t totalPieceCount = 0;  // pieces of segments that are not cdnOnly
        int32_t verifyMethod = kVerifyFold;
        int64_t totalDuration = 0;
        int64_t directDuration = 0;
        int64_t totalTsLength = 0;
        int64_t totalEsLength = 0;
        int64_t createTime = 0;
        int64_t updateTime = 0;
        int64_t totalSize = 0;  // bytes
        int64_t totalGapDuration = 0;
        std::string nodeUrl;
        std::vector<std::string> nodeUrls;
    };
    const Origin& GetOrigin() const { return origin_; }
    const Header& GetHeader() const { return header_; }
    void SetChannel(int32_t type, const std::string& channelId, const std::string& channelUrl);
    void SetTaskId(const std::string& taskId);
    void SetMetaUrl(const std::string& metaUrl);
    void SetBaseUrl(const std::string& baseUrl);
    void SetDownloadSpeed(int64_t bytesPerSecond);
    void SetP2pGroupId(const std::string& groupId);
    void SetDirectMetaMode(bool direct);
    void SetKeepEngineTags(bool keep);
    // Reads checksums and ranges the way the other meta of the channel does.
    void FollowReadingRules(const MetaData& channelMeta);
    void SetUpdateTime(int64_t now);

    std::string playerM3u8;
    std::string playerM3u8Summary;
    int64_t urgentSegmentId = -1;
    std::vector<MetaSegment> segments;
    std::map<int64_t, uint64_t> tnIndex;  // piece id -> segment index
    std::map<int64_t, uint64_t> pnIndex;

private:
    friend struct MetaDataTestAccess;

    void AddCksPiece(std::string_view value, MetaSegment& segment, int64_t& maxPieceId);
    void ApplyTag(const std::string& name, const std::string& value, MetaSegment& segment, int64_t& maxPieceId);
    void CompleteSegment(const std::string& uri, MetaSegment& segment, bool& ordinarySeen);
    MetaSegment NewWorkingSegment(int64_t downloadTime) const;
    void FinishDirectMeta(int64_t maxPieceId);
    // False when the segment was left out (no id was left for it).
    bool AppendMergedSegment(const MetaSegment& source, int64_t& maxId, std::string& log, bool lastOfOther);
    const char* TypeName() const;

    Origin origin_;
    Header header_;
};

}  // namespace core::supernode
