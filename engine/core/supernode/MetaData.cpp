#include "engine/core/supernode/MetaData.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include <tinyxml2.h>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/common/TypeNames.h"
#include "engine/core/common/UrlParser.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Url.h"

namespace core::supernode {

namespace {

using namespace core::common::log_names;

namespace {

constexpr LogScope kMetaDataLog{"core::supernode::MetaData"};

}  // namespace

// Appended to programId + m3u8Ver to name the P2P group of a content.
constexpr const char* kP2pGroupSuffix = "1.3m3u8_12272000";

constexpr int kFileSegmentPieces = 10;
constexpr int64_t kFileSegmentDuration = 10000;  // ms
// A file meta never holds more pieces than this; a larger count can only
// come from a corrupt length or chunk size and would exhaust memory.
constexpr int64_t kMaxFilePieces = 1 << 20;
// Ten pieces make a segment whose size must fit its 32-bit field.
constexpr int64_t kMaxChunkSize = INT32_MAX / kFileSegmentPieces;
constexpr int64_t kWindowSpan = 60000;  // ms of segments the live playlist covers
constexpr int64_t kBreakLookBack = 60000;
constexpr int64_t kDefaultTarget = 5;  // seconds
constexpr int64_t kMaxNegativeGap = -100000;
constexpr size_t kMaxAdMonitorUrls = 10;
// Media times beyond this (about 31,700 years, in ms) can only come from a
// broken playlist; larger values would overflow the millisecond arithmetic.
// Live start times are wall-clock seconds since 1970, so the bound must sit
// well above today's date.
constexpr double kMaxMediaMs = 1e15;
// Segment ids past this either way can only come from a broken playlist; the
// merge and the player's list count on from the ids they are given.
constexpr int64_t kMaxSegmentId = 1'000'000'000'000'000;

// A playlist's seconds as whole milliseconds: not-a-number and negative
// values give 0, absurd ones stop at the bound.
int64_t secondsToMs(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms > 0)) return 0;
    return static_cast<int64_t>(std::min(ms, kMaxMediaMs));
}

// The attributes of a checksum line's value ("TN=..,KEY=..,SZ=..,CKS=.."
// or "PN=..,SZ=..,CKS=.."), read in one pass over the line as it is. A name
// counts, in any case, where it ends right before an '='; the first such
// place is the one read. Its number follows the '=': blanks are skipped,
// digits accumulate, anything else ends it.
class CksAttributes {
public:
    enum Name { kTn, kKey, kPn, kSize, kChecksum, kNameCount };

    explicit CksAttributes(std::string_view value) {
        for (size_t equals = value.find('='); equals != std::string_view::npos; equals = value.find('=', equals + 1)) {
            const int name = NameEndingAt(value, equals);
            if (name == kNameCount || found_[name]) continue;
            found_[name] = true;
            numbers_[name] = ReadNumber(value.substr(equals + 1));
        }
    }

    bool Has(Name name) const { return found_[name]; }
    // 0 when the line does not name it.
    int64_t Number(Name name) const { return numbers_[name]; }

private:
    // The name that ends right before end, or kNameCount. Told apart by its
    // last letter first: a checksum line has thousands of them.
    static int NameEndingAt(std::string_view value, size_t end) {
        const auto is = [&](std::string_view upperName) {
            if (end < upperName.size()) return false;
            const char* at = value.data() + end - upperName.size();
            for (const char letter : upperName) {
                if ((*at++ & ~0x20) != letter) return false;
            }
            return true;
        };
        if (end == 0) return kNameCount;
        switch (value[end - 1] & ~0x20) {
            case 'N': return is("TN") ? kTn : is("PN") ? kPn : kNameCount;
            case 'Y': return is("KEY") ? kKey : kNameCount;
            case 'Z': return is("SZ") ? kSize : kNameCount;
            case 'S': return is("CKS") ? kChecksum : kNameCount;
            default: return kNameCount;
        }
    }

    static int64_t ReadNumber(std::string_view text) {
        uint64_t number = 0;
        for (const char character : text) {
            const unsigned char ch = static_cast<unsigned char>(character);
            if (common::IsSpace(ch)) continue;
            if (!common::IsDigit(ch)) break;
            number = number * 10 + (ch - '0');
        }
        return static_cast<int64_t>(number);
    }

    bool found_[kNameCount] = {};
    int64_t numbers_[kNameCount] = {};
};

int32_t clampToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

MetaPiece parseCksPiece(std::string_view value, MetaSegment& segment) {
    const CksAttributes attributes(value);
    MetaPiece piece;
    if (attributes.Has(CksAttributes::kTn)) {
        piece.type = MetaPiece::kTypeTn;
        piece.id = attributes.Number(CksAttributes::kTn);
        piece.key = clampToInt32(attributes.Number(CksAttributes::kKey));
        ++segment.pieceTnCount;
    } else {
        piece.type = MetaPiece::kTypePn;
        piece.id = attributes.Number(CksAttributes::kPn);
        ++segment.piecePnCount;
    }
    piece.size = clampToInt32(attributes.Number(CksAttributes::kSize));
    piece.checksum = static_cast<uint32_t>(attributes.Number(CksAttributes::kChecksum));
    piece.offset = segment.size;
    piece.index = static_cast<int64_t>(segment.pieces.size());
    segment.size = clampToInt32(static_cast<int64_t>(segment.size) + piece.size);
    return piece;
}

// The checksum tag's name, in any case.
bool IsCksTag(std::string_view name) {
    constexpr std::string_view kCksTag = "#EXT-ZENTO-CKS";
    if (name.size() != kCksTag.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i];
        if (ch != kCksTag[i] && ch != kCksTag[i] - 'A' + 'a') return false;
    }
    return true;
}

int64_t largestSegmentId(const std::vector<MetaSegment>& segments) {
    int64_t largest = 0;
    for (const MetaSegment& segment : segments) largest = std::max(largest, segment.id);
    return largest;
}

// The attribute read as a decimal integer the way "%d" reads it (leading
// blanks and a sign allowed, anything after the digits ignored); nothing when
// it is missing, has no digits or does not fit.
std::optional<int> IntAttribute(const tinyxml2::XMLElement& element, const char* name) {
    const char* text = element.Attribute(name);
    if (text == nullptr) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

MetaData::MetaData() { Reset(); }
MetaData::~MetaData() = default;

const char* MetaData::TypeName() const { return common::GetChannelTypeName(origin_.type); }

void MetaData::SetChannel(int32_t type, const std::string& channelId, const std::string& channelUrl) {
    origin_.type = type;
    origin_.channelId = channelId;
    origin_.channelUrl = channelUrl;
}

void MetaData::SetTaskId(const std::string& taskId) { origin_.taskId = taskId; }
void MetaData::SetMetaUrl(const std::string& metaUrl) { origin_.metaUrl = metaUrl; }
void MetaData::SetBaseUrl(const std::string& baseUrl) { origin_.baseUrl = baseUrl; }
void MetaData::SetDownloadSpeed(int64_t bytesPerSecond) { origin_.metaDownloadSpeed = bytesPerSecond; }
void MetaData::SetP2pGroupId(const std::string& groupId) { origin_.p2pGroupId = groupId; }
void MetaData::SetDirectMetaMode(bool direct) { origin_.directMetaMode = direct; }
void MetaData::SetKeepEngineTags(bool keep) { origin_.keepEngineTags = keep; }
void MetaData::SetUpdateTime(int64_t now) { header_.updateTime = now; }

void MetaData::FollowReadingRules(const MetaData& channelMeta) {
    header_.verifyMethod = channelMeta.header_.verifyMethod;
    origin_.rangeParamsSupported = channelMeta.origin_.rangeParamsSupported;
}

void MetaData::Reset() {
    header_.targetDuration = 0;
    header_.updateTime = 0;
    header_.totalPieceCount = 0;
    header_.mediaSequence = 0;
    origin_.metaDownloadSpeed = 0;
    header_.picWidth = 0;
    header_.picHeight = 0;
    header_.directCount = 0;
    header_.pathCount = 0;
    header_.totalDuration = 0;
    header_.directDuration = 0;
    header_.totalTsLength = 0;
    header_.totalEsLength = 0;
    header_.totalSize = 0;
    header_.totalGapDuration = 0;
    header_.createTime = common::GetTickMicroseconds();
    urgentSegmentId = -1;
    header_.version.clear();
    header_.programId.clear();
    header_.m3u8Ver.clear();
    origin_.p2pGroupId.clear();
    header_.unsupportedForm.clear();
    playerM3u8.clear();
    playerM3u8Summary.clear();
    segments.clear();
    tnIndex.clear();
    pnIndex.clear();
}

MetaSegment MetaData::NewWorkingSegment(int64_t downloadTime) const {
    MetaSegment segment;
    segment.m3uDownloadTime = downloadTime;
    if (origin_.directMetaMode || origin_.type == kTypeLive) segment.paths.resize(2);
    return segment;
}

int MetaData::ParseM3u8(const std::string& text, int64_t downloadTime, bool updateIndexes) {
    Reset();
    header_.pathCount = 0;
    header_.updateTime = common::GetTickMicroseconds();
    int64_t maxPieceId = 0;
    bool ordinarySeen = false;
    MetaSegment working = NewWorkingSegment(downloadTime);

    // A film's playlist holds a checksum line per piece, thousands of them:
    // lines are read in place, checksum lines without a copy, and the other
    // tags' names and values reuse two buffers rather than allocating per
    // line.
    std::string name;
    std::string value;
    common::ForEachSplit(text, "\n", [&](std::string_view piece) {
        const std::string_view line = common::TrimmedView(piece);
        if (line.empty()) return;
        if (line[0] != '#') {
            CompleteSegment(std::string(line), working, ordinarySeen);
            working = NewWorkingSegment(downloadTime);
            return;
        }
        const size_t colon = line.find(':');
        const std::string_view tag = common::TrimmedView(line.substr(0, colon));
        const std::string_view tagValue =
            colon == std::string_view::npos ? std::string_view() : common::TrimmedView(line.substr(colon + 1));
        // The tag of every piece first, read without a copy.
        if (IsCksTag(tag)) {
            AddCksPiece(tagValue, working, maxPieceId);
            return;
        }
        name.assign(tag);
        value.assign(tagValue);
        ApplyTag(common::MakeUpper(name), value, working, maxPieceId);
    });

    if (origin_.directMetaMode) FinishDirectMeta(maxPieceId);
    if (updateIndexes) UpdateIndexes();
    if (!header_.programId.empty()) origin_.p2pGroupId = header_.programId + header_.m3u8Ver + kP2pGroupSuffix;
    if (origin_.type == kTypeLive) {
        std::string ids;
        for (const MetaSegment& segment : segments) {
            common::AppendFormat(ids, ids.empty() ? "%ld" : ",%ld", static_cast<long>(segment.id));
        }
        kMetaDataLog(kLogInfo, "update segment count(%d), segments(%s) for channel(%s)",
                     static_cast<int>(segments.size()), ids.c_str(), origin_.channelId.c_str());
    }
    return 1;
}

void MetaData::AddCksPiece(std::string_view value, MetaSegment& segment, int64_t& maxPieceId) {
    if (origin_.keepEngineTags) segment.cksLines.append("#EXT-ZENTO-CKS:").append(value).append("\r\n");
    segment.pieces.push_back(parseCksPiece(value, segment));
    maxPieceId = std::max(maxPieceId, segment.pieces.back().id);
}

void MetaData::ApplyTag(const std::string& name, const std::string& value, MetaSegment& segment, int64_t& maxPieceId) {
    // The tag of every segment first.
    if (name == "#EXTINF") {
        segment.duration = secondsToMs(common::ToDouble(value));
    } else if (name == "#EXT-X-VERSION") {
        header_.version = value;
    } else if (name == "#EXT-X-ALLOW-CACHE") {
        header_.allowCache = value;
    } else if (name == "#EXT-X-TARGETDURATION") {
        header_.targetDuration = common::ToInt64(value);
    } else if (name == "#EXT-X-MEDIA-SEQUENCE") {
        header_.mediaSequence = common::ToInt64(value);
    } else if (name == "#EXT-ZENTO-TOTAL-TS-LENGTH") {
        header_.totalTsLength = common::ToInt64(value);
    } else if (name == "#EXT-ZENTO-TOTAL-ES-LENGTH") {
        header_.totalEsLength = common::ToInt64(value);
    } else if (name == "#EXT-X-PROGRAM-DATE-TIME") {
        header_.programDateTime = value;
    } else if (name == "#EXT-ZENTO-M3U8-TYPE") {
        header_.m3u8Type = value;
    } else if (name == "#EXT-ZENTO-M3U8-VER") {
        header_.m3u8Ver = value;
    } else if (name == "#EXT-ZENTO-PROGRAM-ID") {
        header_.programId = value;
        segment.programId = value;
        segment.beginOfMeta = true;
    } else if (name == "#EXT-ZENTO-PIC-WIDTH") {
        header_.picWidth = common::ToDouble(value);
    } else if (name == "#EXT-ZENTO-PIC-HEIGHT") {
        header_.picHeight = common::ToDouble(value);
    } else if (name == "#EXT-ZENTO-DIRECT") {
        segment.direct = common::ToInt(value) != 0;
        if (origin_.keepEngineTags) common::AppendFormat(segment.directLine, "#EXT-ZENTO-DIRECT:%s\r\n", value.c_str());
    } else if (name == "#EXT-ZENTO-TOTAL-DURATION") {
        if (origin_.keepEngineTags) {
            common::AppendFormat(segment.totalDurationLine, "#EXT-ZENTO-TOTAL-DURATION:%s\r\n", value.c_str());
        }
    } else if (name == "#EXT-ZENTO-PATH1") {
        if (!segment.paths.empty()) segment.paths[0] = common::ResolveUrl(value, origin_.baseUrl);
    } else if (name == "#EXT-ZENTO-PATH2") {
        if (segment.paths.size() >= 2) segment.paths[1] = common::ResolveUrl(value, origin_.baseUrl);
    } else if (name == "#EXT-ZENTO-AD-MONITOR-URL") {
        if (segment.adMonitorUrls.size() < kMaxAdMonitorUrls) segment.adMonitorUrls.push_back(value);
    } else if (name == "#EXT-ZENTO-START-TIME") {
        segment.startTime = secondsToMs(std::trunc(common::ToDouble(value)));
    } else if (name == "#EXT-ZENTO-SEGMENT-ID") {
        // One out of range counts as none given: the segment is numbered by its place.
        const int64_t id = common::ToInt64(value);
        segment.id = id >= -kMaxSegmentId && id <= kMaxSegmentId ? id : -1;
    } else if (name == "#EXT-X-DISCONTINUITY") {
        segment.discontinuity = true;
        kMetaDataLog(kLogTrace,
                     "Segment is #EXT-X-DISCONTINUITY id(%ld), start "
                     "time(%ld) for channel(%s)",
                     static_cast<long>(segment.id), static_cast<long>(segment.startTime), origin_.channelId.c_str());
    } else if (name == "#EXT-X-STREAM-INF" || name == "#EXT-X-I-FRAME-STREAM-INF") {
        // Its URI lines name further playlists, not media.
        header_.unsupportedForm = "Master Playlist";
    } else if (name == "#EXT-X-BYTERANGE") {
        // Slices are whole files; a part of one would be served as all of it.
        header_.unsupportedForm = "Byte Range Segments";
    }
}

void MetaData::CompleteSegment(const std::string& uri, MetaSegment& segment, bool& ordinarySeen) {
    const int64_t listed = static_cast<int64_t>(segments.size());
    if (segment.id == -1 || (origin_.directMetaMode && origin_.type != kTypeLive)) segment.id = listed;
    segment.cdnOnly = origin_.directMetaMode && segment.direct;
    segment.uri = uri;
    segment.url = common::ResolveUrl(uri, origin_.baseUrl);
    segment.localUrl = segment.MakeLocalUrl(origin_.channelId);
    if (origin_.type == kTypeVod) segment.SetContentIdFromUrl(segment.url);
    segment.picWidth = header_.picWidth;
    segment.picHeight = header_.picHeight;
    if (segment.pieces.empty()) {
        // Without checksums the segment is one piece of unknown size that
        // only CDN nodes can deliver.
        MetaPiece piece;
        piece.type = MetaPiece::kTypePn;
        piece.id = segment.id > 0 ? segment.id : listed;
        segment.pieces.push_back(piece);
        segment.piecePnCount = 1;
        segment.cdnOnly = true;
    }
    if (segment.startTime < 1) segment.startTime = header_.totalDuration;
    const bool timelineFromDurations = origin_.type == kTypeVod || origin_.type == kTypeDownload;
    segment.startTimeActual = timelineFromDurations ? header_.totalDuration : segment.startTime;
    if (origin_.directMetaMode || origin_.type == kTypeLive) {
        if (!segment.paths[0].empty()) header_.pathCount = 1;
        if (!segment.paths[1].empty()) header_.pathCount = 2;
    }
    if (segment.duration <= 0) return;

    header_.totalPieceCount += static_cast<uint32_t>(segment.pieces.size());
    header_.totalDuration += segment.duration;
    header_.totalSize += segment.size;
    if (segment.direct && !ordinarySeen) {
        ++header_.directCount;
        header_.directDuration += segment.duration;
    } else if (!segment.direct) {
        ordinarySeen = true;
    }
    segments.push_back(std::move(segment));
}

void MetaData::FinishDirectMeta(int64_t maxPieceId) {
    header_.programId.clear();
    const auto programmed = std::find_if(segments.begin(), segments.end(),
                                         [](const MetaSegment& s) { return !s.cdnOnly && !s.programId.empty(); });
    if (programmed != segments.end()) {
        header_.nodeUrl = programmed->url;
        header_.nodeUrls = programmed->paths;
        header_.programId = programmed->programId;
    } else if (!segments.empty()) {
        header_.nodeUrl = segments.front().url;
        header_.nodeUrls = segments.front().paths;
    }

    // Segments that only CDN nodes deliver get piece ids after every id the
    // checksum lines used, so they never collide with exchangeable pieces.
    int64_t next = maxPieceId;
    for (MetaSegment& segment : segments) {
        if (!segment.cdnOnly) continue;
        for (size_t k = 0; k < segment.pieces.size(); ++k) {
            segment.pieces[k].id = next + 1 + static_cast<int64_t>(k);
        }
        next += std::max<int64_t>(static_cast<int64_t>(segment.pieces.size()), 1);
    }

    if (segments.empty()) return;
    kMetaDataLog(kLogInfo, "[%s]Meta cdn node(1), url(%s) for channel(%s)", TypeName(), header_.nodeUrl.c_str(),
                 origin_.channelId.c_str());
    for (size_t i = 0; i < header_.nodeUrls.size(); ++i) {
        kMetaDataLog(kLogInfo, "[%s]Meta cdn node(%d), url(%s) for channel(%s)", TypeName(), static_cast<int>(i + 2),
                     header_.nodeUrls[i].c_str(), origin_.channelId.c_str());
    }
}

void MetaData::UpdateIndexes() {
    tnIndex.clear();
    pnIndex.clear();
    std::sort(segments.begin(), segments.end(), MetaSegment::LessById);
    header_.totalPieceCount = 0;
    header_.totalDuration = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        MetaSegment& segment = segments[i];
        segment.index = i;
        header_.totalDuration += segment.duration;
        if (segment.cdnOnly) continue;
        header_.totalPieceCount += static_cast<uint32_t>(segment.pieces.size());
        for (const MetaPiece& piece : segment.pieces) {
            (piece.type == MetaPiece::kTypeTn ? tnIndex : pnIndex)[piece.id] = i;
        }
    }
}

int MetaData::ParseFileMeta(const std::string& fileUrl, const std::map<std::string, std::string>& headers,
                            const std::string& checksumXml) {
    Reset();
    const auto length = headers.find("content-length");
    if (length != headers.end()) header_.totalSize = std::max<int64_t>(common::ToInt64(length->second), 0);

    int32_t pieceSize = kDefaultFilePieceSize;
    std::map<int64_t, uint32_t> checksums;
    if (ParseChecksumXml(pieceSize, checksums, checksumXml)) {
        Url meta;
        meta.Parse(origin_.metaUrl);
        const size_t video = meta.path.find("/video/");
        const std::string idText = video == std::string::npos ? meta.path : meta.path.substr(video + 7);
        header_.programId = common::MD5::HexString(idText, false);
        header_.m3u8Ver = common::FormatString("|%ld|", static_cast<long>(header_.totalSize));
        origin_.p2pGroupId = header_.programId + header_.m3u8Ver + kP2pGroupSuffix;
    }

    if ((header_.totalSize + pieceSize - 1) / pieceSize > kMaxFilePieces) {
        kMetaDataLog(kLogError,
                     "File too large for pieces, size(%ld), piece size(%d) "
                     "for channel(%s)",
                     static_cast<long>(header_.totalSize), pieceSize, origin_.channelId.c_str());
        return 1;
    }

    const int64_t segmentSize = static_cast<int64_t>(pieceSize) * kFileSegmentPieces;
    int64_t pieceId = 0;
    for (int64_t offset = 0, s = 0; offset < header_.totalSize; offset += segmentSize, ++s) {
        MetaSegment segment;
        segment.id = s;
        segment.index = static_cast<uint64_t>(s);
        segment.fileOffset = offset;
        segment.size = static_cast<int32_t>(std::min(segmentSize, header_.totalSize - offset));
        segment.duration = kFileSegmentDuration;
        segment.startTime = kFileSegmentDuration * s;
        segment.beginOfMeta = s == 0;
        segment.uri = fileUrl;
        segment.url = fileUrl;
        segment.localUrl = segment.MakeLocalUrl(origin_.channelId);
        for (int64_t at = 0; at < segment.size; at += pieceSize) {
            MetaPiece piece;
            piece.type = MetaPiece::kTypePn;
            piece.id = pieceId++;
            piece.offset = static_cast<int32_t>(at);
            piece.index = static_cast<int64_t>(segment.pieces.size());
            piece.size = static_cast<int32_t>(std::min<int64_t>(pieceSize, segment.size - at));
            const auto known = checksums.find(piece.id);
            piece.wild = known == checksums.end();
            piece.checksum = piece.wild ? 0 : known->second;
            segment.pieces.push_back(piece);
            ++segment.piecePnCount;
        }
        segments.push_back(std::move(segment));
    }
    header_.totalDuration = kFileSegmentDuration * static_cast<int64_t>(segments.size());
    UpdateIndexes();
    return 1;
}

bool MetaData::ParseChecksumXml(int32_t& pieceSize, std::map<int64_t, uint32_t>& checksums, const std::string& xml) {
    if (xml.empty()) return false;
    tinyxml2::XMLDocument document;
    // The length is given, so the reader never looks past the text, whatever
    // its last bytes are.
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        // The reader counts lines but not columns.
        kMetaDataLog(kLogError,
                     "Parse xml document failed, size(%d), error(id:%d, "
                     "row:%d, col:%d, %s)",
                     static_cast<int>(xml.size()), static_cast<int>(document.ErrorID()), document.ErrorLineNum(), 0,
                     document.ErrorStr());
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) {
        kMetaDataLog(kLogError, "Parse xml document failed, no root element");
        return false;
    }
    const std::optional<int> chunkSize = IntAttribute(*root, "chunkSize");
    if (!chunkSize || *chunkSize <= 0 || *chunkSize > kMaxChunkSize) {
        kMetaDataLog(kLogError,
                     "Parse xml document failed, invalid chunk "
                     "size<chunkSize:%d>",
                     chunkSize.value_or(0));
        return false;
    }
    pieceSize = *chunkSize;
    header_.verifyMethod = kVerifyCrc32;
    for (const tinyxml2::XMLElement* clip = root->FirstChildElement("clip"); clip != nullptr;
         clip = clip->NextSiblingElement("clip")) {
        const std::optional<int> id = IntAttribute(*clip, "id");
        const char* checksum = clip->Attribute("ck");
        if (!id || checksum == nullptr) break;
        checksums[*id] = common::ToUInt(checksum, 0);
    }
    return true;
}

bool MetaData::VerifyPiece(const MetaPiece& piece, const char* data, size_t length) const {
    return header_.verifyMethod == kVerifyCrc32 ? piece.VerifyCrc32(data, length) : piece.Verify(data, length);
}

std::string MetaData::MakeSegmentKey(int64_t segmentId) const {
    return common::FormatString("channel://%s/%ld", origin_.channelId.c_str(), static_cast<long>(segmentId));
}

int64_t MetaData::FindSegmentIndex(int64_t segmentId) const {
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].id == segmentId) return static_cast<int64_t>(i);
    }
    return -1;
}

int64_t MetaData::FindSegmentIndexByPieceId(int32_t pieceType, int64_t pieceId) const {
    const auto& index = pieceType == MetaPiece::kTypeTn ? tnIndex : pnIndex;
    const auto found = index.find(pieceId);
    return found == index.end() ? -1 : static_cast<int64_t>(found->second);
}

MetaSegment* MetaData::GetSegment(int64_t segmentId) {
    const int64_t at = FindSegmentIndex(segmentId);
    return at < 0 ? nullptr : &segments[static_cast<size_t>(at)];
}

MetaSegment* MetaData::FindSegment(int64_t segmentId) { return GetSegment(segmentId); }

const MetaSegment* MetaData::FindSegment(int64_t segmentId) const {
    const int64_t at = FindSegmentIndex(segmentId);
    return at < 0 ? nullptr : &segments[static_cast<size_t>(at)];
}

void MetaData::ResetPieceTransfers() {
    for (MetaSegment& segment : segments) {
        for (MetaPiece& piece : segment.pieces) {
            piece.receiveByStable = false;
            piece.receiveByOther = false;
            piece.receivePeer = 0;
            piece.receiveStartTime = 0;
            piece.leftToPeersUntil = 0;
        }
    }
}

void MetaData::ToJson(int64_t firstSegmentId, int64_t maxDuration, const json::Value& params, json::Value& out) const {
    using json::Int64;
    out["updateTime"] = json::Value(static_cast<Int64>(header_.updateTime));
    out["segmentCount"] = json::Value(static_cast<unsigned>(segments.size()));
    out["directCount"] = json::Value(static_cast<unsigned>(header_.directCount));
    out["pieceCount"] = json::Value(static_cast<unsigned>(tnIndex.size() + pnIndex.size()));
    out["tnPieceCount"] = json::Value(static_cast<unsigned>(tnIndex.size()));
    out["pnPieceCount"] = json::Value(static_cast<unsigned>(pnIndex.size()));
    out["p2pGroupId"] = json::Value(origin_.p2pGroupId);
    out["directDuration"] = json::Value(static_cast<Int64>(header_.directDuration));
    out["targetDuration"] = json::Value(static_cast<Int64>(header_.targetDuration));
    out["totalGapDuration"] = json::Value(static_cast<Int64>(header_.totalGapDuration));
    out["segmentFirstId"] = json::Value(static_cast<Int64>(segments.empty() ? 0 : segments.front().id));
    out["segmentLastId"] = json::Value(static_cast<Int64>(segments.empty() ? 0 : segments.back().id));
    out["rangeParamsSupported"] = json::Value(origin_.rangeParamsSupported);
    out["verifyMethod"] = json::Value(header_.verifyMethod);

    const bool incompleteOnly = params.find("incompleteOnly").asBool();
    int displayCount = 0, completedCount = 0, completingCount = 0;
    int64_t displayDuration = 0;
    json::Value& list = out["segments"];
    list = json::Value(json::arrayValue);
    for (const MetaSegment& segment : segments) {
        if (incompleteOnly && segment.completedTime > 0) continue;
        if (firstSegmentId >= 0 && segment.id < firstSegmentId) continue;
        json::Value item(json::objectValue);
        segment.ToJson(item);
        list.append(item);
        ++displayCount;
        displayDuration += segment.duration;
        if (segment.completedTime >= 1) {
            ++completedCount;
        } else if (segment.completedPieceCount > 0) {
            ++completingCount;
        }
        if (maxDuration >= 1 && displayDuration >= maxDuration) break;
    }
    out["segmentDisplayCount"] = json::Value(displayCount);
    out["segmentDisplayDuration"] = json::Value(static_cast<Int64>(displayDuration));
    out["segmentCompletedCount"] = json::Value(completedCount);
    out["segmentCompletingCount"] = json::Value(completingCount);
}

void MetaData::BuildM3u8(int64_t playTime, bool endList) {
    const int64_t headerTarget = header_.targetDuration < 1 ? kDefaultTarget : header_.targetDuration;
    size_t first = 0;
    size_t end = segments.size();
    int64_t sequence = header_.mediaSequence;
    int64_t target = headerTarget;

    if (playTime >= 1 && !segments.empty()) {
        const int64_t playMs = playTime * 1000;
        size_t anchor = segments.size() - 1;
        for (size_t i = 0; i < segments.size(); ++i) {
            const MetaSegment& s = segments[i];
            const bool afterBreak =
                i > 0 && s.id != segments[i - 1].id + 1 && s.startTime >= 1 && s.startTime + kBreakLookBack >= playMs;
            if (afterBreak || (s.startTime >= 1 && s.startTime >= playMs)) {
                anchor = i;
                break;
            }
        }
        // Walk back from the anchor until the window spans a minute, then
        // take one segment more.
        int64_t span = 0;
        for (size_t k = anchor; k >= 1; --k) {
            span += segments[k].duration;
            if (span > kWindowSpan - 1) {
                first = k - 1;
                break;
            }
        }
        end = anchor + 1;
        sequence = segments[first].id;
        int64_t longest = 0;
        for (size_t i = first; i < end; ++i) longest = std::max(longest, segments[i].duration);
        target = longest < 1 ? headerTarget : (longest + 999) / 1000;
    }

    playerM3u8 = common::FormatString(
        "#EXTM3U\r\n#EXT-X-VERSION:%s\r\n#EXT-X-ALLOW-CACHE:%s\r\n#EXT-X-TARGETDURATION:%ld\r\n"
        "#EXT-X-MEDIA-SEQUENCE:%ld\r\n",
        header_.version.empty() ? "3" : header_.version.c_str(),
        header_.allowCache.empty() ? "YES" : header_.allowCache.c_str(), static_cast<long>(target),
        static_cast<long>(sequence));
    playerM3u8Summary.clear();
    for (size_t i = first; i < end; ++i) {
        const MetaSegment& s = segments[i];
        if (s.discontinuity) playerM3u8 += "#EXT-X-DISCONTINUITY\r\n";
        if (origin_.keepEngineTags) {
            playerM3u8 += s.totalDurationLine + s.cksLines + s.directLine;
        }
        common::AppendFormat(playerM3u8, "#EXTINF:%ld.%03d,\r\n%s\r\n", static_cast<long>(s.duration / 1000),
                             static_cast<int>(s.duration % 1000), s.localUrl.c_str());
        if (origin_.type == kTypeLive) {
            if (i > first) playerM3u8Summary += ",";
            if (s.discontinuity) playerM3u8Summary += "(dis)";
            common::AppendFormat(playerM3u8Summary, "%ld", static_cast<long>(s.id));
        }
    }
    if (endList) playerM3u8 += "#EXT-X-ENDLIST\r\n";
    if (origin_.type == kTypeLive) {
        common::AppendFormat(playerM3u8Summary, " end time:%s", common::FormatLocalTime(playTime).c_str());
    } else {
        playerM3u8Summary = common::FormatString("segment counts(%d)", static_cast<int>(end - first) - 1);
    }
}

namespace {

// A segment of the current list is the same as one of a newer playlist when
// both name the same URI (segments without a start time) or the same id.
int64_t findMatchingSegment(const std::vector<MetaSegment>& segments, const MetaSegment& other) {
    for (size_t i = 0; i < segments.size(); ++i) {
        const MetaSegment& t = segments[i];
        if ((t.startTime < 1 && t.uri == other.uri) || (t.startTime >= 1 && t.id == other.id)) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

// Takes the newer copy's pieces and figures but keeps what identifies the
// segment to the player and the node list.
void updateFromNewer(MetaSegment& target, const MetaSegment& newer) {
    MetaSegment kept = target;
    target = newer;
    target.id = kept.id;
    target.uri = std::move(kept.uri);
    target.url = std::move(kept.url);
    target.localUrl = std::move(kept.localUrl);
    target.contentId = std::move(kept.contentId);
    target.paths = std::move(kept.paths);
    target.adMonitorUrls = std::move(kept.adMonitorUrls);
    target.adMonitorReported = kept.adMonitorReported;
}

}  // namespace

bool MetaData::AppendMergedSegment(const MetaSegment& source, int64_t& maxId, std::string& log, bool lastOfOther) {
    const bool numbered = origin_.p2pGroupId.empty();
    if (numbered && source.startTime < 1 && maxId == INT64_MAX) {
        // A playlist named the largest id there is: no id is left after it.
        kMetaDataLog(kLogError, "Segment(%s) left out: no segment id after %ld for channel(%s)", source.uri.c_str(),
                     static_cast<long>(maxId), origin_.channelId.c_str());
        return false;
    }
    MetaSegment added = source;
    if (numbered) {
        added.id = source.startTime < 1 ? ++maxId : source.startTime / 1000;
        if (source.pieces.size() == 1) added.pieces[0].id = source.id;
        // The player finds segments by the id in their local address.
        added.localUrl = added.MakeLocalUrl(origin_.channelId);
    }
    header_.totalPieceCount += static_cast<uint32_t>(source.pieces.size());
    if (origin_.type == kTypeLive) {
        if (added.discontinuity) log += "(dis)";
        common::AppendFormat(log, "%ld/%ld/%ld.%03d", static_cast<long>(added.id),
                             static_cast<long>(added.startTime / 1000), static_cast<long>(added.duration / 1000),
                             static_cast<int>(added.duration % 1000));
        if (!lastOfOther) log += ",";
    }
    segments.push_back(std::move(added));
    return true;
}

int MetaData::CombineWith(const MetaData& other, bool updateExisting, bool copyHeader) {
    if (copyHeader) {
        header_.version = other.header_.version;
        header_.mediaSequence = other.header_.mediaSequence;
        header_.picWidth = other.header_.picWidth;
        header_.picHeight = other.header_.picHeight;
    }
    int64_t maxId = largestSegmentId(segments);
    int added = 0;
    bool changed = false;
    std::string log;
    for (size_t i = 0; i < other.segments.size(); ++i) {
        const MetaSegment& source = other.segments[i];
        const int64_t match = findMatchingSegment(segments, source);
        if (match >= 0) {
            if (!updateExisting) continue;
            updateFromNewer(segments[static_cast<size_t>(match)], source);
            changed = true;
            continue;
        }
        if (!AppendMergedSegment(source, maxId, log, i + 1 == other.segments.size())) continue;
        ++added;
        changed = true;
    }
    kMetaDataLog(kLogInfo,
                 "new segment count(%d), segments(%s) combineWith for "
                 "channel(%s)",
                 added, log.c_str(), origin_.channelId.c_str());
    if (changed) UpdateIndexes();
    return added;
}

int MetaData::CombineSameGroup(const MetaData& other) {
    int64_t lastProgramStart = -1;
    for (size_t i = 0; i < other.segments.size(); ++i) {
        if (other.segments[i].beginOfMeta) lastProgramStart = static_cast<int64_t>(i);
    }
    if (lastProgramStart <= 0) return 0;

    int64_t maxId = largestSegmentId(segments);
    int added = 0;
    std::string log;
    for (size_t i = 0; i < static_cast<size_t>(lastProgramStart); ++i) {
        const MetaSegment& source = other.segments[i];
        if (findMatchingSegment(segments, source) >= 0) continue;
        if (!AppendMergedSegment(source, maxId, log, i + 1 == other.segments.size())) continue;
        ++added;
    }
    kMetaDataLog(kLogInfo,
                 "new segment count(%d), segments(%s) combineSameGroup for "
                 "channel(%s)",
                 added, log.c_str(), origin_.channelId.c_str());
    if (added > 0) UpdateIndexes();
    return added;
}

void MetaData::MarkSegmentsFromMeta() {
    for (MetaSegment& segment : segments) segment.cdnOnly = true;
}

void MetaData::AccumulateGaps() {
    for (size_t i = 1; i < segments.size(); ++i) {
        MetaSegment& segment = segments[i];
        if (segment.gapCounted) continue;
        segment.gapCounted = true;
        const MetaSegment& previous = segments[i - 1];
        if (previous.startTime < 1) continue;
        const int64_t gap = segment.startTime - previous.startTime - previous.duration;
        header_.totalGapDuration += std::max(gap, kMaxNegativeGap);
    }
}

}  // namespace core::supernode
