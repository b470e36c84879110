#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/core/supernode/MetaPiece.h"

namespace core::supernode {

// One playlist entry: the unit the local server hands to the player, split
// into pieces. Media times are milliseconds, engine times microseconds.
class MetaSegment {
public:
    MetaSegment();
    virtual ~MetaSegment();
    MetaSegment(const MetaSegment&) = default;
    MetaSegment& operator=(const MetaSegment&) = default;
    // A segment holds thousands of pieces: growing or sorting a list of
    // them moves the pieces instead of copying them.
    MetaSegment(MetaSegment&&) noexcept = default;
    MetaSegment& operator=(MetaSegment&&) noexcept = default;

    // Index of the piece of that type and id, else -1. Where a playlist
    // repeats an id, the piece found is the one at the place the ids
    // counting up from the first piece give, else the first of them.
    int64_t FindPieceIndex(int32_t pieceType, int64_t pieceId) const;
    // Recounts the completed pieces and bytes; returns the engine time used.
    int64_t UpdateCompletion();
    // Counts one piece that has just completed, without walking the others;
    // returns the engine time used.
    int64_t AddCompletedPiece(const MetaPiece& piece);
    void ResetReceiveState();
    // contentId = MD5 of the URL's path, query and fragment cut off.
    void SetContentIdFromUrl(const std::string& segmentUrl);
    // The segment's address on the local server.
    std::string MakeLocalUrl(const std::string& channelId) const;
    void ToJson(json::Value& out) const;
    static bool LessById(const MetaSegment& a, const MetaSegment& b);

    int64_t id = -1;
    int64_t startTime = 0;        // media start (ms)
    int64_t startTimeActual = 0;  // start on the playback timeline (ms)
    int64_t duration = 0;         // ms
    int64_t fileOffset = -1;      // bytes into a whole media file, -1 for playlists
    uint64_t index = 0;           // position in the meta's segment list
    int32_t pieceTnCount = 0;
    int32_t piecePnCount = 0;
    int32_t size = 0;  // bytes, the sum of the piece sizes
    double picWidth = 0;
    double picHeight = 0;
    bool beginOfMeta = false;  // first segment of a program
    bool direct = false;
    bool discontinuity = false;
    bool cdnOnly = false;  // pieces are fetched from CDN nodes only
    bool gapCounted = false;
    bool adMonitorReported = false;
    bool cacheable = false;  // kept in the cache bucket under cacheKey once complete
    std::string cacheKey;
    std::string uri;  // as written in the playlist
    std::string url;  // uri resolved against the playlist's address
    std::string localUrl;
    std::string programId;
    std::string contentId;
    std::vector<MetaPiece> pieces;   // in offset order
    std::vector<std::string> paths;  // alternative node URLs (PATH1, PATH2)
    std::list<std::string> adMonitorUrls;
    int64_t lastActiveTime = 0;
    int64_t completedPieceCount = 0;
    int64_t completedTime = 0;  // 0: incomplete
    int64_t completedSize = 0;
    int64_t arrivedSize = 0;  // bytes held from the start of an incomplete piece of unknown size
    int64_t startReceiveTime = 0;
    int64_t lastReceiveTime = 0;
    int64_t playedTime = 0;
    int64_t receiveSpeed = 0;     // bytes per second
    int64_t m3uDownloadTime = 0;  // µs the playlist download took
    // Raw engine tag lines, kept only when the meta repeats them to the player.
    std::string cksLines;
    std::string directLine;
    std::string totalDurationLine;

private:
    // Stamps the receive time, the completion and the speed from the counts.
    int64_t NoteCompletion();
};

}  // namespace core::supernode
