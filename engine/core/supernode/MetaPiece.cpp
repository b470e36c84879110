#include "engine/core/supernode/MetaPiece.h"

#include <cstdlib>
#include <type_traits>

#include "engine/core/common/ByteOrder.h"
#include "engine/core/common/Crc32.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/TypeNames.h"
#include "engine/core/json/Value.h"

namespace core::supernode {

using namespace core::common::log_names;

namespace {

constexpr LogScope kMetaPieceLog{"core::supernode::MetaPiece"};

// The fold samples a 32-bit word 4 bytes into every 47-byte stride; data
// shorter than one MPEG-TS packet is not sampled at all.
constexpr size_t kFoldMinLength = 188;
constexpr size_t kFoldStride = 47;
constexpr size_t kFoldWordOffset = 4;
constexpr size_t kFoldContinueMargin = 98;

uint32_t foldChecksum(const char* data, size_t length) {
    uint32_t word = 0xFFFFFFFFu;
    if (length >= kFoldMinLength) {
        for (size_t offset = 0;; offset += kFoldStride) {
            word ^= common::ReadBigEndian32(data + offset + kFoldWordOffset);
            if (offset + kFoldContinueMargin >= length) break;
        }
    }
    return ~(word + (word >> 16)) & 0xFFFFu;
}

}  // namespace

static_assert(std::is_trivially_copyable_v<MetaPiece> && std::is_trivially_destructible_v<MetaPiece>,
              "pieces are copied and dropped by the thousand");

MetaPiece::MetaPiece() : randomRank(rand() % 100) {}

bool MetaPiece::Verify(const char* data, size_t length) const {
    if (size <= 0 || wild) return true;
    const uint32_t computed = foldChecksum(data, length);
    kMetaPieceLog(kLogTrace,
                  "verify the piece(%ld), type(%s), checksum(%d), "
                  "checksumed(%d)",
                  static_cast<long>(id), GetTypeName(), static_cast<int>(checksum), static_cast<int>(computed));
    return computed == checksum;
}

bool MetaPiece::VerifyCrc32(const char* data, size_t length) const {
    if (size <= 0 || wild) return true;
    return common::Crc32(data, static_cast<int32_t>(length)) == checksum;
}

const char* MetaPiece::GetTypeName() const { return common::GetPieceTypeName(type); }

void MetaPiece::ToJson(json::Value& out) const {
    out["id"] = json::Value(static_cast<json::Int64>(id));
    out["index"] = json::Value(static_cast<unsigned>(index));
    out["type"] = json::Value(type);
    out["offset"] = json::Value(offset);
    out["size"] = json::Value(size);
    out["wild"] = json::Value(wild);
    out["checksum"] = json::Value(static_cast<unsigned>(checksum));
    out["transferDepth"] = json::Value(transferDepth);
    out["shareInRanges"] = json::Value(shareInRanges);
    out["receiveProtocol"] = json::Value(receiveProtocol);
    out["receiveByStable"] = json::Value(receiveByStable);
    out["receiveStartTime"] = json::Value(static_cast<json::Int64>(receiveStartTime));
    out["playedTime"] = json::Value(static_cast<json::Int64>(playedTime));
    out["completedTime"] = json::Value(static_cast<json::Int64>(completedTime));
}

bool MetaPiece::LessByOffset(const MetaPiece& a, const MetaPiece& b) { return a.offset < b.offset; }

}  // namespace core::supernode
