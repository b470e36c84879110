#include "engine/protocol/websocket/Packet.h"

#include "engine/core/common/ByteOrder.h"

namespace protocol::websocket {

using core::common::ReadBigEndian16;
using core::common::ReadBigEndian32;
using core::common::ReadBigEndian64;
using core::common::WriteBigEndian16;
using core::common::WriteBigEndian32;
using core::common::WriteBigEndian64;

namespace {

// Writes into a buffer sized exactly beforehand.
class Writer {
public:
    explicit Writer(std::string& out) : at_(reinterpret_cast<uint8_t*>(out.data())) {}

    void U16(uint32_t value) { WriteBigEndian16(Take(2), static_cast<uint16_t>(value)); }
    void U32(uint32_t value) { WriteBigEndian32(Take(4), value); }
    void U64(int64_t value) { WriteBigEndian64(Take(8), static_cast<uint64_t>(value)); }
    void Bytes(const std::string& bytes) {
        if (!bytes.empty()) __builtin_memcpy(Take(bytes.size()), bytes.data(), bytes.size());
    }

private:
    uint8_t* Take(size_t size) {
        uint8_t* here = at_;
        at_ += size;
        return here;
    }

    uint8_t* at_;
};

// Reads from the decoded message; callers check Fits before each read.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

    size_t position() const { return position_; }
    bool Fits(size_t count, size_t unit = 1) const { return count <= (length_ - position_) / unit; }
    uint32_t U16() { return ReadBigEndian16(Take(2)); }
    uint32_t U32() { return ReadBigEndian32(Take(4)); }
    int64_t U64() { return static_cast<int64_t>(ReadBigEndian64(Take(8))); }
    void Bytes(std::string& out, size_t size) { out.assign(reinterpret_cast<const char*>(Take(size)), size); }

private:
    const uint8_t* Take(size_t size) {
        const uint8_t* here = bytes_ + position_;
        position_ += size;
        return here;
    }

    const uint8_t* bytes_;
    size_t length_;
    size_t position_ = 0;
};

// Reads a count and checks that count records of recordSize bytes follow;
// false leaves the reader just after the count.
bool ReadCount(Reader& reader, size_t recordSize, uint32_t& count) {
    count = reader.U32();
    return count <= Packet::kMaxRecords && reader.Fits(count, recordSize);
}

bool ReadRanges(Reader& reader, std::vector<base::Message::Range>& ranges) {
    uint32_t count = 0;
    if (!ReadCount(reader, Packet::kRecordSize, count)) return false;
    ranges.resize(count);
    for (auto& range : ranges) {
        range.pieceType = static_cast<int32_t>(reader.U16());
        range.start = reader.U64();
        range.count = static_cast<int32_t>(reader.U32());
    }
    return true;
}

bool ReadRequests(Reader& reader, std::vector<base::Message::Request>& requests) {
    uint32_t count = 0;
    if (!ReadCount(reader, Packet::kRecordSize, count)) return false;
    requests.assign(count, base::Message::Request{});
    for (auto& request : requests) {
        request.pieceType = static_cast<int32_t>(reader.U16());
        request.pieceId = reader.U64();
        request.checksum = reader.U32();
    }
    return true;
}

bool ReadResponses(Reader& reader, std::vector<base::Message::Response>& responses) {
    uint32_t count = 0;
    if (!ReadCount(reader, Packet::kRecordSize, count)) return false;
    responses.assign(count, base::Message::Response{});
    for (auto& response : responses) {
        if (!reader.Fits(Packet::kRecordSize)) return false;
        response.pieceType = static_cast<int32_t>(reader.U16());
        response.pieceId = reader.U64();
        const uint32_t size = reader.U32();
        if (size > Packet::kMaxDataLength || !reader.Fits(size)) return false;
        reader.Bytes(response.data, size);
    }
    return true;
}

bool ReadTexts(Reader& reader, std::vector<std::string>& texts) {
    uint32_t count = 0;
    if (!ReadCount(reader, 4, count)) return false;
    texts.clear();
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Earlier texts may have used up the room the count was checked
        // against, so each length field is checked again.
        if (!reader.Fits(4)) return false;
        texts.emplace_back();
        const uint32_t size = reader.U32();
        if (size > Packet::kMaxDataLength || !reader.Fits(size)) return false;
        reader.Bytes(texts.back(), size);
    }
    return true;
}

}  // namespace

Packet::Packet() = default;

Packet::~Packet() = default;

size_t Packet::Encode(uint32_t type, const base::Message& message, const std::vector<std::string>& texts,
                      std::string& out) {
    size_t size = 16 + kRecordSize * (message.ranges.size() + message.requests.size() + message.responses.size()) + 4 +
                  4 * texts.size();
    for (const auto& response : message.responses) size += response.data.size();
    for (const auto& text : texts) size += text.size();
    out.resize(size);

    Writer writer(out);
    writer.U32(type);
    writer.U32(static_cast<uint32_t>(message.ranges.size()));
    for (const auto& range : message.ranges) {
        writer.U16(static_cast<uint32_t>(range.pieceType));
        writer.U64(range.start);
        writer.U32(static_cast<uint32_t>(range.count));
    }
    writer.U32(static_cast<uint32_t>(message.requests.size()));
    for (const auto& request : message.requests) {
        writer.U16(static_cast<uint32_t>(request.pieceType));
        writer.U64(request.pieceId);
        writer.U32(request.checksum);
    }
    writer.U32(static_cast<uint32_t>(message.responses.size()));
    for (const auto& response : message.responses) {
        writer.U16(static_cast<uint32_t>(response.pieceType));
        writer.U64(response.pieceId);
        writer.U32(static_cast<uint32_t>(response.data.size()));
        writer.Bytes(response.data);
    }
    writer.U32(static_cast<uint32_t>(texts.size()));
    for (const auto& text : texts) {
        writer.U32(static_cast<uint32_t>(text.size()));
        writer.Bytes(text);
    }
    return size;
}

size_t Packet::DecodeParts(const uint8_t* bytes, size_t length, uint32_t& type, base::Message& message,
                           std::vector<std::string>& texts, bool& whole) {
    whole = false;
    Reader reader(bytes, length);
    if (!reader.Fits(4)) return reader.position();
    type = reader.U32();
    if (!reader.Fits(4) || !ReadRanges(reader, message.ranges)) return reader.position();
    if (!reader.Fits(4) || !ReadRequests(reader, message.requests)) return reader.position();
    if (!reader.Fits(4) || !ReadResponses(reader, message.responses)) return reader.position();
    if (!reader.Fits(4) || !ReadTexts(reader, texts)) return reader.position();
    whole = reader.position() == length;
    return reader.position();
}

size_t Packet::Decode(const uint8_t* bytes, size_t length, uint32_t& type, base::Message& message,
                      std::vector<std::string>& texts) {
    bool whole = false;
    return DecodeParts(bytes, length, type, message, texts, whole);
}

size_t Packet::Decode(const uint8_t* bytes, size_t length) {
    return DecodeParts(bytes, length, type, message, texts, complete_);
}

}  // namespace protocol::websocket
